#include "progression/shop.h"

#include "progression/accent.h"

namespace progression {

std::string Shop::HeroInfo::Perk() const {
    return Items::Describe(Effect, Amount);
}

Shop::HeroInfo Shop::H(progression::Hero hero, std::string name, int cost, std::string_view color,
                       progression::Effect effect, float amount) {
    return {hero, std::move(name), cost, std::string(color), effect, amount};
}

const std::vector<Shop::HeroInfo>& Shop::Heroes() {
    using enum progression::Hero;
    using enum progression::Effect;
    static const std::vector<HeroInfo> heroes = {
        H(Aria, "Aria the Swift", 250, Accent::Sky, MarchSpeed, 0.5f),
        H(Odo, "Odo Coinkeeper", 300, Accent::GoldDeep, StartGold, 100),
        H(Mira, "Mira Goldhand", 350, Accent::GoldDeep, Gold, 0.5f),
        H(Bram, "Bram Swiftbuild", 350, Accent::Leaf, WallSpeed, 1.0f),
        H(Torvin, "Torvin the Mason", 400, Accent::Leaf, WallCost, 0.4f),
        H(Lyra, "Lyra Songbird", 400, Accent::Grape, AdReward, 0.5f),
        H(Sela, "Sela the Sower", 450, Accent::Leaf, Production, 0.2f),
        H(Borin, "Borin Stonewall", 500, Accent::Leaf, Defense, 0.25f),
        H(Garr, "Garr Ironhide", 500, Accent::Coral, StartTroops, 15),
        H(Vera, "Vera the Warden", 550, Accent::Sky, TroopCap, 15),
        H(Nyx, "Nyx Shadowstep", 650, Accent::Grape, Points, 0.3f),
        H(Kael, "Kael Blade", 700, Accent::Coral, Attack, 0.25f),
    };
    return heroes;
}

int Shop::SpeedCost(int level) {
    return 120 * level + 120;
}

int Shop::BuilderCost(int slots) {
    return slots == 1 ? 350 : 800;
}

const Shop::HeroInfo& Shop::Info(progression::Hero hero) {
    static const HeroInfo none{};
    for (const auto& info : Heroes()) {
        if (info.Hero == hero) return info;
    }
    return none;
}

std::string Shop::HeroName(progression::Hero hero) {
    const std::string& name = Info(hero).Name;
    return name.substr(0, name.find(' '));
}

}  // namespace progression
