/*
 * Holds the fixed price list of heroes and works out the points cost of speed levels and builder
 * slots. The hero table is built once, on the first call to Heroes(); Info() searches it, and
 * HeroName() goes through Info(). Nothing here checks or spends a balance.
 */
#include "progression/shop.h"

namespace progression {

std::string Shop::HeroInfo::Perk() const {
    return Items::Describe(Effect, Amount);
}

Shop::HeroInfo Shop::Offer(progression::Hero hero, std::string name, int cost, engine::Color color,
                           progression::Effect effect, float amount) {
    return {hero, std::move(name), cost, color, effect, amount};
}

// Rows follow cost rather than enum value, so a row's position is not the hero's index: Borin is 1
// in the enum but sits in the eighth row.
const std::vector<Shop::HeroInfo>& Shop::Heroes() {
    using enum progression::Hero;
    using enum progression::Effect;
    using engine::Palette;
    static const std::vector<HeroInfo> heroes = {
        Offer(Aria, "Aria the Swift", 250, Palette::Sky, MarchSpeed, 0.5f),
        Offer(Odo, "Odo Coinkeeper", 300, Palette::GoldDeep, StartGold, 100),
        Offer(Mira, "Mira Goldhand", 350, Palette::GoldDeep, Gold, 0.5f),
        Offer(Bram, "Bram Swiftbuild", 350, Palette::Leaf, WallSpeed, 1.0f),
        Offer(Torvin, "Torvin the Mason", 400, Palette::Leaf, WallCost, 0.4f),
        Offer(Lyra, "Lyra Songbird", 400, Palette::Grape, AdReward, 0.5f),
        Offer(Sela, "Sela the Sower", 450, Palette::Leaf, Production, 0.2f),
        Offer(Borin, "Borin Stonewall", 500, Palette::Leaf, Defense, 0.25f),
        Offer(Garr, "Garr Ironhide", 500, Palette::Coral, StartTroops, 15),
        Offer(Vera, "Vera the Warden", 550, Palette::Sky, TroopCap, 15),
        Offer(Nyx, "Nyx Shadowstep", 650, Palette::Grape, Points, 0.3f),
        Offer(Kael, "Kael Blade", 700, Palette::Coral, Attack, 0.25f),
    };
    return heroes;
}

// Level 0 to 1 costs 120 and level 9 to 10 costs 1200; MaxSpeedLevel is not applied here.
int Shop::SpeedCost(int level) {
    return 120 * level + 120;
}

// Each count other than 1 gives 800, so callers must apply MaxBuilderSlots themselves.
int Shop::BuilderCost(int slots) {
    return slots == 1 ? 350 : 800;
}

const Shop::HeroInfo& Shop::Info(progression::Hero hero) {
    // Static, so the returned reference stays valid. Its Hero field still reads Aria, so a miss
    // shows in the empty name or zero cost.
    static const HeroInfo none{};
    for (const auto& info : Heroes()) {
        if (info.Hero == hero) return info;
    }
    return none;
}

std::string Shop::HeroName(progression::Hero hero) {
    const std::string& name = Info(hero).Name;
    // "Odo Coinkeeper" gives "Odo". Without a space, find returns npos and substr keeps the whole
    // name, which also covers the empty record.
    return name.substr(0, name.find(' '));
}

}  // namespace progression
