/*
 * Works on asset counts inside a save's JSON. Count, Take and Give switch on the asset's kind and
 * go down to two pairs of helpers, one for plain number fields and one for arrays indexed by
 * asset. Reads replace missing or non-integer values by a default and clamp the rest to
 * 0..Largest, and sums start from such a read. Heroes, speed and builder slots are split over a
 * main field and an extras field: Give fills the main one first, Take empties it last.
 */
#include "server/social/save_holdings.h"

#include <algorithm>

namespace server {
namespace {
using records::AssetKind;

// Callers pick the kind first, since the default answers the relics key for whatever is neither
// shard nor banner.
const char* CounterKey(AssetKind kind) {
    switch (kind) {
        case AssetKind::Shard:
            return "heroShards";
        case AssetKind::Banner:
            return "banners";
        default:
            return "relics";
    }
}

}  // namespace

std::int64_t SaveHoldings::Points() const {
    return Number("points");
}

void SaveHoldings::AddPoints(std::int64_t amount) {
    AddToNumber("points", amount);
}

// The fallback replaces only a missing or non-integer field; a stored negative number reads as 0
// even when the fallback is 1.
std::int64_t SaveHoldings::Number(const char* key, std::int64_t fallback) const {
    auto it = save_.find(key);
    if (it == save_.end() || !it->is_number_integer()) return fallback;
    return std::clamp(it->get<std::int64_t>(), std::int64_t{0}, Largest);
}

std::int64_t SaveHoldings::Entry(const char* key, int index) const {
    auto it = save_.find(key);
    if (it == save_.end() || !it->is_array() || index >= static_cast<int>(it->size())) return 0;
    const auto& value = (*it)[index];
    return value.is_number_integer() ? std::clamp(value.get<std::int64_t>(), std::int64_t{0}, Largest) : 0;
}

void SaveHoldings::AddToEntry(const char* key, int index, std::int64_t amount) {
    // A negative amount takes away, stopping at 0: with 3 held, -5 stores 0.
    std::int64_t sum = std::clamp(Entry(key, index) + amount, std::int64_t{0}, Largest);
    engine::Json& list = save_[key];
    // A field that is missing or no array starts over as an empty one, then zeros pad it so that
    // list[index] exists: index 3 on a list of two adds two zeros first.
    if (!list.is_array()) list = engine::Json::array();
    while (static_cast<int>(list.size()) <= index) list.push_back(0);
    list[index] = sum;
}

void SaveHoldings::AddToNumber(const char* key, std::int64_t amount, std::int64_t fallback) {
    save_[key] = std::clamp(Number(key, fallback) + amount, std::int64_t{0}, Largest);
}

bool SaveHoldings::HasHero(int index) const {
    return (Number("heroMask") >> index) & 1;
}

void SaveHoldings::SetHero(int index, bool unlocked) {
    std::int64_t mask = Number("heroMask");
    save_["heroMask"] = unlocked ? (mask | (std::int64_t{1} << index)) : (mask & ~(std::int64_t{1} << index));
}

std::int64_t SaveHoldings::Count(const records::AssetRef& asset) const {
    switch (asset.kind) {
        case AssetKind::Hero:
            // The mask bit is one copy and heroExtra holds the others, so an unlocked hero with 2
            // extras counts 3.
            return Entry("heroExtra", asset.index) + (HasHero(asset.index) ? 1 : 0);
        case AssetKind::Shard:
        case AssetKind::Banner:
        case AssetKind::Relic:
            return Entry(CounterKey(asset.kind), asset.index);
        case AssetKind::Speed:
            return Number("speedLevel") + Number("speedExtra");
        case AssetKind::Builder:
            // The first slot every player has is not an asset.
            return std::max<std::int64_t>(0, Number("builderSlots", 1) + Number("builderExtra") - 1);
        case AssetKind::None:
            break;
    }
    return 0;
}

bool SaveHoldings::Take(const records::AssetRef& asset, std::int64_t quantity) {
    // Checked before the first write, so a refusal leaves the save as it was and the subtractions
    // below stay covered by what is held.
    if (asset.kind == AssetKind::None || quantity < 0 || Count(asset) < quantity) return false;
    switch (asset.kind) {
        case AssetKind::Hero: {
            std::int64_t extras = std::min(quantity, Entry("heroExtra", asset.index));
            AddToEntry("heroExtra", asset.index, -extras);
            // With the hero unlocked and 2 extras, taking 2 keeps the unlock, while taking 3
            // clears it as well.
            if (quantity > extras) SetHero(asset.index, false);
            break;
        }
        case AssetKind::Shard:
        case AssetKind::Banner:
        case AssetKind::Relic:
            AddToEntry(CounterKey(asset.kind), asset.index, -quantity);
            break;
        case AssetKind::Speed:
            TakeLevels("speedLevel", "speedExtra", quantity, 0);
            break;
        case AssetKind::Builder:
            // Count leaves out the first slot, so with 3 slots and 1 extra at most 3 can go, and 1
            // slot remains.
            TakeLevels("builderSlots", "builderExtra", quantity, 1);
            break;
        case AssetKind::None:
            break;
    }
    return true;
}

void SaveHoldings::Give(const records::AssetRef& asset, std::int64_t quantity) {
    if (quantity <= 0) return;
    switch (asset.kind) {
        case AssetKind::Hero:
            if (!HasHero(asset.index)) {
                SetHero(asset.index, true);
                // The unlock uses up one copy; only the others become extras.
                --quantity;
            }
            AddToEntry("heroExtra", asset.index, quantity);
            break;
        case AssetKind::Shard:
        case AssetKind::Banner:
        case AssetKind::Relic:
            AddToEntry(CounterKey(asset.kind), asset.index, quantity);
            break;
        case AssetKind::Speed:
            GiveLevels("speedLevel", "speedExtra", quantity, records::AssetSpeedLevelMax, 0);
            break;
        case AssetKind::Builder:
            GiveLevels("builderSlots", "builderExtra", quantity, records::AssetBuilderSlotsMax, 1);
            break;
        case AssetKind::None:
            break;
    }
}

void SaveHoldings::TakeLevels(const char* levels, const char* extras, std::int64_t quantity,
                              std::int64_t fallback) {
    std::int64_t fromExtras = std::min(quantity, Number(extras));
    AddToNumber(extras, -fromExtras);
    // The fallback must match the one Count reads with, or a missing field would be reduced from
    // another starting value.
    if (quantity > fromExtras) AddToNumber(levels, -(quantity - fromExtras), fallback);
}

void SaveHoldings::GiveLevels(const char* levels, const char* extras, std::int64_t quantity,
                              std::int64_t ceiling, std::int64_t fallback) {
    // With a ceiling of 10, level 8 and quantity 5, 2 go to the level and 3 to the extras. A level
    // already above the ceiling gives a negative room, clamped to 0. Give's early return keeps
    // quantity positive, which std::clamp needs as its upper bound.
    std::int64_t toLevels = std::clamp(ceiling - Number(levels, fallback), std::int64_t{0}, quantity);
    if (toLevels > 0) AddToNumber(levels, toLevels, fallback);
    if (quantity > toLevels) AddToNumber(extras, quantity - toLevels);
}

}  // namespace server
