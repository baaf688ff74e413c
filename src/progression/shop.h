#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "progression/items.h"
#include "records/market_asset_ids.h"

namespace progression {

// The value is the bit index in heroMask and the index into heroShards and heroExtra.
enum class Hero { Aria = 0, Borin, Kael, Mira, Sela, Torvin, Nyx, Odo, Vera, Garr, Lyra, Bram };

// The catalogue of what points buy: Troop Speed-up levels, builder slots and heroes.
class Shop {
  public:
    // The server applies the same ceilings to what the Market and the inbox give, and reads the same
    // hero ids: each comes from the one table both sides share.
    static constexpr int MaxSpeedLevel = records::AssetSpeedLevelMax;
    static constexpr int MaxBuilderSlots = records::AssetBuilderSlotsMax;
    static constexpr int ShardsPerHero = 10;
    static constexpr int HeroCount = records::AssetHeroCount;

    struct HeroInfo {
        progression::Hero Hero = progression::Hero::Aria;
        std::string Name;
        int Cost = 0;
        engine::Color Color;  // the row's accent
        progression::Effect Effect = progression::Effect::MarchSpeed;
        float Amount = 0;

        std::string Perk() const;
    };

    // Cheapest first, the order the Shop lists them.
    static const std::vector<HeroInfo>& Heroes();

    // Points for the step from level l to l + 1.
    static int SpeedCost(int level);
    // Points for the slot after `slots`.
    static int BuilderCost(int slots);
    // An empty record (no name, zero cost) for a value outside the list.
    static const HeroInfo& Info(Hero hero);
    // The first word of the hero's name, as loot texts use it.
    static std::string HeroName(Hero hero);

  private:
    static HeroInfo Offer(progression::Hero hero, std::string name, int cost, engine::Color color,
                          progression::Effect effect, float amount);
};

}  // namespace progression
