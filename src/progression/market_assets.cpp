/*
 * Translates short text ids into reads and writes of the save record's hero, item, speed and
 * builder fields. Parse turns an id into a kind and an index, and the counting, changing and
 * describing methods switch on that kind; Icon goes by the text alone. Remove asks Count first,
 * and HoldingsJson runs Count over the ids of All. The per-hero and per-item lists of the save
 * must already have their full catalogue length, which SaveData::Sanitize gives them, because they
 * are indexed without a check. Changes stay in the record passed in: nothing here calls Save.
 */
#include "progression/market_assets.h"

#include <algorithm>
#include <charconv>
#include <cstdint>

#include "records/trade_tax.h"

namespace progression {

namespace {

// True when the id is the prefix followed by a whole number i with 0 <= i < count; index is i, or -1
// when the id does not start with the prefix or the rest is not a number.
bool TryIndex(std::string_view id, std::string_view prefix, int count, int& index) {
    index = -1;
    if (!id.starts_with(prefix)) return false;
    std::string_view rest = id.substr(prefix.size());
    int value = 0;
    auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
    // The number must use up the whole rest: "hero_7x" stops at the x and fails, as do an empty
    // rest and a number too large for int.
    if (ec != std::errc() || end != rest.data() + rest.size()) return false;
    index = value;
    // from_chars accepts a minus sign, so the lower bound is needed too: "hero_-1" reads as -1 and
    // is refused here.
    return value >= 0 && value < count;
}

int ListSize(const std::vector<ItemDef>& list) {
    return static_cast<int>(list.size());
}

// An id read into what it names; kind None for anything that is not an asset.
struct Asset {
    enum class Kind { None, Hero, Shard, Banner, Relic, Speed, Builder };
    Kind kind = Kind::None;
    // Stays -1 for Speed, Builder and None, so Hero(), Item() and Counter may be used only after
    // the kind has been checked.
    int index = -1;

    progression::Hero Hero() const { return static_cast<progression::Hero>(index); }
    const ItemDef& Item() const {
        // Every kind but Banner reads the relic list, so call this for banners and relics only.
        return kind == Kind::Banner ? Items::Banners()[index] : Items::Relics()[index];
    }
};
using Kind = Asset::Kind;

Asset Parse(std::string_view id) {
    int i = -1;
    if (TryIndex(id, "hero_", Shop::HeroCount, i)) return {Kind::Hero, i};
    if (TryIndex(id, "shard_", Shop::HeroCount, i)) return {Kind::Shard, i};
    if (TryIndex(id, "banner_", ListSize(Items::Banners()), i)) return {Kind::Banner, i};
    if (TryIndex(id, "relic_", ListSize(Items::Relics()), i)) return {Kind::Relic, i};
    if (id == "speed") return {Kind::Speed, -1};
    if (id == "builder") return {Kind::Builder, -1};
    return {};
}

// The save's counter behind a shard, banner or relic.
template <typename Save>
auto& Counter(Save& save, const Asset& asset) {
    // Save is deduced as const or not, so Count gets a read-only reference while Add and Remove
    // change the counter through the same code.
    if (asset.kind == Kind::Shard) return save.heroShards[asset.index];
    if (asset.kind == Kind::Banner) return save.banners[asset.index];
    return save.relics[asset.index];
}

}  // namespace

const std::vector<std::string>& MarketAssets::All() {
    static const std::vector<std::string> ids = [] {
        std::vector<std::string> all;
        // The number is the hero's enumeration value, not its place in the Shop list, because
        // Parse casts it straight back to a Hero.
        for (const auto& hero : Shop::Heroes())
            all.push_back("hero_" + std::to_string(static_cast<int>(hero.Hero)));
        for (const auto& hero : Shop::Heroes())
            all.push_back("shard_" + std::to_string(static_cast<int>(hero.Hero)));
        for (const auto& item : Items::All()) all.push_back(item.Id);
        all.push_back("speed");
        all.push_back("builder");
        return all;
    }();
    return ids;
}

int MarketAssets::Count(const SaveData& save, std::string_view id) {
    Asset asset = Parse(id);
    switch (asset.kind) {
        case Kind::Hero:
            // The unlocked hero counts as one copy on top of the extras: unlocked with 2 extras
            // gives 3.
            return save.heroExtra[asset.index] + (save.HasHero(asset.Hero()) ? 1 : 0);
        case Kind::Shard:
        case Kind::Banner:
        case Kind::Relic:
            return Counter(save, asset);
        // The first builder slot every player has is not an asset.
        case Kind::Speed:
            return save.speedLevel + save.speedExtra;
        case Kind::Builder:
            // With 2 slots and no extras this gives 2 + 0 - 1 = 1 that can be given away.
            return save.builderSlots + save.builderExtra - 1;
        case Kind::None:
            break;
    }
    return 0;
}

void MarketAssets::Add(SaveData& save, std::string_view id) {
    Asset asset = Parse(id);
    switch (asset.kind) {
        case Kind::Hero:
            // The first copy sets the hero's bit, which SaveData::Bonus looks at; later copies
            // only raise heroExtra and add no bonus.
            if (save.HasHero(asset.Hero())) {
                save.heroExtra[asset.index] += 1;
            } else {
                save.UnlockHero(asset.Hero());
            }
            break;
        case Kind::Shard:
        case Kind::Banner:
        case Kind::Relic:
            Counter(save, asset) += 1;
            break;
        // Levels fill up to the Shop's maximum before anything goes to the extras; Remove takes in
        // the reverse order, so at the maximum an Add followed by a Remove leaves the level
        // untouched.
        case Kind::Speed:
            (save.speedLevel < Shop::MaxSpeedLevel ? save.speedLevel : save.speedExtra) += 1;
            break;
        case Kind::Builder:
            (save.builderSlots < Shop::MaxBuilderSlots ? save.builderSlots : save.builderExtra) += 1;
            break;
        // An unknown id changes nothing, and the caller is not told.
        case Kind::None:
            break;
    }
}

void MarketAssets::Add(SaveData& save, std::string_view id, int quantity) {
    // One copy at a time, since the target field can change on the way: three of a hero not yet
    // owned unlock it once and then add 2 extras. A quantity of zero or less does nothing.
    for (int i = 0; i < quantity; ++i) Add(save, id);
}

bool MarketAssets::Remove(SaveData& save, std::string_view id) {
    // This check carries the branches below: it turns away unknown ids, which count 0, keeps
    // counters from going negative, and leaves the first builder slot in place because Count
    // excludes it.
    if (Count(save, id) <= 0) return false;
    Asset asset = Parse(id);
    switch (asset.kind) {
        case Kind::Hero:
            if (save.heroExtra[asset.index] > 0) {
                save.heroExtra[asset.index] -= 1;
            } else {
                // With no extras left, a count above zero means the hero is unlocked, so the copy
                // given up is the unlocked one and its bonus goes with it.
                save.LockHero(asset.Hero());
            }
            break;
        case Kind::Shard:
        case Kind::Banner:
        case Kind::Relic:
            Counter(save, asset) -= 1;
            break;
        case Kind::Speed:
            (save.speedExtra > 0 ? save.speedExtra : save.speedLevel) -= 1;
            break;
        case Kind::Builder:
            (save.builderExtra > 0 ? save.builderExtra : save.builderSlots) -= 1;
            break;
        case Kind::None:
            break;
    }
    return true;
}

std::string MarketAssets::Name(std::string_view id) {
    Asset asset = Parse(id);
    switch (asset.kind) {
        case Kind::Hero:
            return "Hero: " + Shop::Info(asset.Hero()).Name;
        case Kind::Shard:
            return Shop::HeroName(asset.Hero()) + " shard";
        case Kind::Banner:
        case Kind::Relic:
            return asset.Item().Name;
        case Kind::Speed:
            return "Troop Speed-up level";
        case Kind::Builder:
            return "Builder Slot";
        case Kind::None:
            break;
    }
    // An unknown id is shown as it stands.
    return std::string(id);
}

std::string MarketAssets::Describe(std::string_view id) {
    Asset asset = Parse(id);
    switch (asset.kind) {
        case Kind::Hero:
            return Shop::Info(asset.Hero()).Perk();
        case Kind::Shard:
            return std::to_string(Shop::ShardsPerHero) + " shards forge " + Shop::Info(asset.Hero()).Name +
                   " in the Shop";
        case Kind::Banner:
        case Kind::Relic: {
            const ItemDef& item = asset.Item();
            return std::string(Items::RarityName(item.Rarity)) + (item.IsBanner ? " banner: " : " relic: ") +
                   Items::Describe(item.Effect, item.Amount);
        }
        case Kind::Speed:
            return "+12% troop production";
        case Kind::Builder:
            return "Build walls on one more sector at once";
        case Kind::None:
            break;
    }
    return "";
}

engine::Color MarketAssets::Accent(std::string_view id) {
    Asset asset = Parse(id);
    switch (asset.kind) {
        case Kind::Hero:
        case Kind::Shard:
            return Shop::Info(asset.Hero()).Color;
        case Kind::Banner:
        case Kind::Relic:
            return Items::RarityColor(asset.Item().Rarity);
        case Kind::Builder:
            return engine::Palette::Leaf;
        // Speed shares the fallback colour with unknown ids.
        case Kind::Speed:
        case Kind::None:
            break;
    }
    return engine::Palette::Sky;
}

IconKind MarketAssets::Icon(std::string_view id) {
    // Only the prefix is looked at, so an index outside the catalogue still gets its group's icon;
    // "speed" and anything unknown end at the sword.
    if (id.starts_with("hero_") || id.starts_with("shard_")) return IconKind::Crown;
    if (id.starts_with("banner_")) return IconKind::Flag;
    if (id.starts_with("relic_") || id == "builder") return IconKind::Shield;
    return IconKind::Sword;
}

std::int64_t MarketAssets::Tax(std::int64_t price) {
    // Ties the rate in the header to the one the tax is computed with: 0.005 x 1000 = 5 per
    // thousand. Changing only one of them stops the build.
    static_assert(TaxRate * 1000 == records::TradeTaxPerThousand);
    return records::TradeTax(price);
}

std::string MarketAssets::HoldingsJson(const SaveData& save) {
    std::string json = "{";
    for (const auto& id : All()) {
        int count = Count(save, id);
        if (count <= 0) continue;
        // Anything longer than the opening brace means an entry is already written, so skipped
        // assets leave no stray comma; a save holding nothing gives "{}".
        if (json.size() > 1) json += ",";
        json += "\"" + id + "\":" + std::to_string(count);
    }
    return json + "}";
}

}  // namespace progression
