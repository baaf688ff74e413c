#pragma once
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "engine/color.h"
#include "engine/random.h"

namespace progression {

// The bonus effects of heroes and items; the values are stable (they index tables and travel in saves).
enum class Effect {
    MarchSpeed = 0,
    Production = 1,
    Attack = 2,
    Defense = 3,
    Gold = 4,
    WallCost = 5,
    WallSpeed = 6,
    Points = 7,
    AdReward = 8,
    StartGold = 9,
    StartTroops = 10,
    TroopCap = 11,
};
inline constexpr int EffectCount = 12;
// The enumeration name ("MarchSpeed"), or the empty text for a value outside it.
std::string_view EffectName(Effect effect);

enum class Rarity { Common = 0, Rare = 1, Epic = 2, Legendary = 3 };
inline constexpr int RarityCount = 4;

// Drop chances in percent, indexed by rarity.
using Odds = std::array<int, RarityCount>;

struct ItemDef {
    std::string Id;  // "banner_N" or "relic_N", N its index in its list
    std::string Name;
    progression::Rarity Rarity = progression::Rarity::Common;
    progression::Effect Effect = progression::Effect::MarchSpeed;
    float Amount = 0;
    bool IsBanner = false;
};

// The catalogue of collectable banners and relics.
class Items {
  public:
    static constexpr Odds VictoryOdds = {60, 28, 10, 2};
    static constexpr Odds WarlordOdds = {40, 35, 20, 5};

    // Index = the number in the id and the index into the save's arrays.
    static const std::vector<ItemDef>& Banners();
    static const std::vector<ItemDef>& Relics();
    // Banners first, then relics.
    static const std::vector<ItemDef>& All();
    static const ItemDef* Find(std::string_view id);

    static std::string Describe(Effect effect, float amount);
    static std::string OddsText(const Odds& odds);
    static engine::Color RarityColor(Rarity rarity);
    static std::string_view RarityName(Rarity rarity);

    // One random item: a rarity by the odds, then one item of that rarity.
    static const ItemDef& Roll(const Odds& odds, engine::SeededRandom& random = engine::GameRandom());
    // The rarity a draw x in 0..99 falls on; Legendary when x is not below the sum of the odds.
    static Rarity RarityOfDraw(const Odds& odds, int x);

  private:
    static ItemDef Banner(int index, std::string name, progression::Rarity rarity, progression::Effect effect,
                          float amount);
    static ItemDef Relic(int index, std::string name, progression::Rarity rarity, progression::Effect effect,
                         float amount);
};

}  // namespace progression
