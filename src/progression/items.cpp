/*
 * Holds the fixed catalogue of collectable items, turns its values into display text and colours,
 * and draws random items from it. Banners and Relics build their lists on first use; All copies
 * both into a third list, and Find and Roll hand out pointers and references into that one. An
 * item's place in its own list, the number in its id and its slot in the save's count lists are
 * one and the same index.
 */
#include "progression/items.h"

#include "engine/rounding.h"

namespace progression {

namespace {
using enum Rarity;
using enum Effect;

// Relies on the numeric order of Effect: values 0 to 8 are shares such as 0.05, and StartGold,
// StartTroops and TroopCap after them are flat amounts. A new share effect numbered past AdReward
// would be shown as a flat amount unless this range is changed.
bool IsPercentEffect(Effect effect) {
    return effect >= MarchSpeed && effect <= AdReward;
}
}  // namespace

std::string_view EffectName(Effect effect) {
    static constexpr std::array<std::string_view, EffectCount> names = {
        "MarchSpeed", "Production", "Attack",   "Defense",   "Gold",        "WallCost",
        "WallSpeed",  "Points",     "AdReward", "StartGold", "StartTroops", "TroopCap"};
    // The table is indexed by the enum's value, so its order has to follow Effect. The range check
    // matters because a cast can produce an Effect with no entry here.
    int index = static_cast<int>(effect);
    return index >= 0 && index < EffectCount ? names[index] : std::string_view();
}

ItemDef Items::Banner(int index, std::string name, progression::Rarity rarity, progression::Effect effect,
                      float amount) {
    return {"banner_" + std::to_string(index), std::move(name), rarity, effect, amount, true};
}

ItemDef Items::Relic(int index, std::string name, progression::Rarity rarity, progression::Effect effect,
                     float amount) {
    return {"relic_" + std::to_string(index), std::move(name), rarity, effect, amount, false};
}

// New rows belong at the end: moving or removing one shifts the meaning of counts already saved,
// which are matched by position.
const std::vector<ItemDef>& Items::Banners() {
    static const std::vector<ItemDef> banners = {
        Banner(0, "Linen Banner", Common, Gold, 0.05f),
        Banner(1, "Azure Banner", Common, Production, 0.05f),
        Banner(2, "Jade Banner", Rare, Defense, 0.08f),
        Banner(3, "Crimson Banner", Rare, Attack, 0.08f),
        Banner(4, "Gilded Banner", Epic, Gold, 0.15f),
        Banner(5, "Storm Banner", Epic, MarchSpeed, 0.15f),
        Banner(6, "Royal Banner", Legendary, Points, 0.2f),
        Banner(7, "Dragon Banner", Legendary, Attack, 0.2f),
    };
    return banners;
}

const std::vector<ItemDef>& Items::Relics() {
    static const std::vector<ItemDef> relics = {
        Relic(0, "Iron Helm", Common, Defense, 0.05f),
        Relic(1, "Leather Boots", Common, MarchSpeed, 0.08f),
        Relic(2, "Copper Coin", Common, Gold, 0.05f),
        Relic(3, "Oak Shield", Common, TroopCap, 5),
        Relic(4, "War Drum", Rare, Production, 0.1f),
        Relic(5, "Mason's Hammer", Rare, WallCost, 0.2f),
        Relic(6, "Silver Spear", Rare, Attack, 0.1f),
        Relic(7, "Scout's Map", Rare, StartGold, 60),
        Relic(8, "Golden Plough", Epic, Production, 0.15f),
        Relic(9, "Lucky Charm", Epic, AdReward, 0.3f),
        Relic(10, "Siege Ram", Epic, Attack, 0.15f),
        Relic(11, "Crown of Ages", Legendary, Points, 0.25f),
    };
    return relics;
}

const std::vector<ItemDef>& Items::All() {
    static const std::vector<ItemDef> all = [] {
        std::vector<ItemDef> items = Banners();
        items.insert(items.end(), Relics().begin(), Relics().end());
        return items;
    }();
    return all;
}

const ItemDef* Items::Find(std::string_view id) {
    for (const auto& item : All()) {
        if (item.Id == id) return &item;
    }
    return nullptr;
}

std::string Items::Describe(Effect effect, float amount) {
    // Shares are shown as whole percentages, flat amounts as whole numbers. The share is scaled in
    // float, the amount's own precision, so an amount written as 0.025 is the half 2.5 and goes to 2.
    float shown = IsPercentEffect(effect) ? 100.0f * amount : amount;
    // Relic 5's share of 0.2 becomes "20" and reads "Walls 20% cheaper", while relic 3's flat 5
    // stays "5".
    std::string n = std::to_string(engine::RoundHalfEven(shown));
    switch (effect) {
        case MarchSpeed:
            return "+" + n + "% march speed";
        case Production:
            return "+" + n + "% troop production";
        case Attack:
            return "+" + n + "% attack";
        case Defense:
            return "+" + n + "% defence";
        case Gold:
            return "+" + n + "% gold income";
        case WallCost:
            return "Walls " + n + "% cheaper";
        case WallSpeed:
            return "Walls build " + n + "% faster";
        case Points:
            return "+" + n + "% points";
        case AdReward:
            return "+" + n + "% Rally Call rewards";
        case StartGold:
            return "+" + n + " starting gold";
        case StartTroops:
            return "+" + n + " starting troops";
        case TroopCap:
            return "+" + n + " troop capacity";
    }
    return "";
}

std::string Items::OddsText(const Odds& odds) {
    std::string text;
    for (int i = 0; i < RarityCount; ++i) {
        // The separator goes before each entry but the first; VictoryOdds gives "Common 60% · Rare
        // 28% · Epic 10% · Legendary 2%".
        if (i > 0) text += " \u00B7 ";
        text += std::string(RarityName(static_cast<Rarity>(i))) + " " + std::to_string(odds[i]) + "%";
    }
    return text;
}

engine::Color Items::RarityColor(Rarity rarity) {
    constexpr engine::Color common = engine::Color::Hex("#9FB3A6");
    switch (rarity) {
        case Common:
            return common;
        case Rare:
            return engine::Palette::Sky;
        case Epic:
            return engine::Palette::Grape;
        case Legendary:
            return engine::Palette::GoldDeep;
    }
    return common;
}

std::string_view Items::RarityName(Rarity rarity) {
    switch (rarity) {
        case Common:
            return "Common";
        case Rare:
            return "Rare";
        case Epic:
            return "Epic";
        case Legendary:
            return "Legendary";
    }
    return "";
}

// Walks the running sum of the odds until it passes x. VictoryOdds sums to 60, 88, 98 and 100, so
// 59 is Common, 60 is Rare, 88 is Epic and 98 is Legendary. For a draw of 0 or more, a rarity with
// odds 0 leaves the sum unchanged and is passed over.
Rarity Items::RarityOfDraw(const Odds& odds, int x) {
    int sum = 0;
    for (int i = 0; i < RarityCount; ++i) {
        sum += odds[i];
        if (x < sum) return static_cast<Rarity>(i);
    }
    return Legendary;
}

// Takes two draws from random, rarity first, so what a seeded sequence yields depends on this
// order. Under VictoryOdds the three Legendary items share 2%, about 0.67% each.
const ItemDef& Items::Roll(const Odds& odds, engine::SeededRandom& random) {
    Rarity rarity = RarityOfDraw(odds, random.Range(0, 100));
    std::vector<const ItemDef*> candidates;
    for (const auto& item : All()) {
        if (item.Rarity == rarity) candidates.push_back(&item);
    }
    // Needs at least one catalogue item of the drawn rarity, as an empty list would leave nothing
    // to index.
    return *candidates[random.Range(0, static_cast<int>(candidates.size()))];
}

}  // namespace progression
