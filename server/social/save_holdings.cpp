#include "server/social/save_holdings.h"

namespace server {
namespace {
using records::AssetKind;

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
    std::int64_t points = 0;
    engine::ReadField(save_, "points", points);
    return points;
}

void SaveHoldings::AddPoints(std::int64_t amount) {
    save_["points"] = Points() + amount;
}

int SaveHoldings::Number(const char* key, int fallback) const {
    int value = fallback;
    engine::ReadField(save_, key, value);
    return value;
}

int SaveHoldings::Entry(const char* key, int index) const {
    auto it = save_.find(key);
    if (it == save_.end() || !it->is_array() || index >= static_cast<int>(it->size())) return 0;
    const auto& value = (*it)[index];
    return value.is_number_integer() ? value.get<int>() : 0;
}

void SaveHoldings::AddToEntry(const char* key, int index, int amount) {
    engine::Json& list = save_[key];
    if (!list.is_array()) list = engine::Json::array();
    while (static_cast<int>(list.size()) <= index) list.push_back(0);
    list[index] = Entry(key, index) + amount;
}

void SaveHoldings::AddToNumber(const char* key, int amount) {
    save_[key] = Number(key, key == std::string_view("builderSlots") ? 1 : 0) + amount;
}

bool SaveHoldings::HasHero(int index) const {
    return (Number("heroMask") >> index) & 1;
}

void SaveHoldings::SetHero(int index, bool unlocked) {
    int mask = Number("heroMask");
    save_["heroMask"] = unlocked ? (mask | (1 << index)) : (mask & ~(1 << index));
}

int SaveHoldings::Count(const records::AssetRef& asset) const {
    switch (asset.kind) {
        case AssetKind::Hero:
            return Entry("heroExtra", asset.index) + (HasHero(asset.index) ? 1 : 0);
        case AssetKind::Shard:
        case AssetKind::Banner:
        case AssetKind::Relic:
            return Entry(CounterKey(asset.kind), asset.index);
        case AssetKind::Speed:
            return Number("speedLevel") + Number("speedExtra");
        case AssetKind::Builder:
            // The first slot every player has is not an asset.
            return Number("builderSlots", 1) + Number("builderExtra") - 1;
        case AssetKind::None:
            break;
    }
    return 0;
}

bool SaveHoldings::Take(const records::AssetRef& asset, int quantity) {
    if (asset.kind == AssetKind::None || quantity < 0 || Count(asset) < quantity) return false;
    for (int i = 0; i < quantity; ++i) TakeOne(asset);
    return true;
}

void SaveHoldings::Give(const records::AssetRef& asset, int quantity) {
    for (int i = 0; i < quantity; ++i) GiveOne(asset);
}

void SaveHoldings::TakeOne(const records::AssetRef& asset) {
    switch (asset.kind) {
        case AssetKind::Hero:
            if (Entry("heroExtra", asset.index) > 0)
                AddToEntry("heroExtra", asset.index, -1);
            else
                SetHero(asset.index, false);
            break;
        case AssetKind::Shard:
        case AssetKind::Banner:
        case AssetKind::Relic:
            AddToEntry(CounterKey(asset.kind), asset.index, -1);
            break;
        case AssetKind::Speed:
            AddToNumber(Number("speedExtra") > 0 ? "speedExtra" : "speedLevel", -1);
            break;
        case AssetKind::Builder:
            AddToNumber(Number("builderExtra") > 0 ? "builderExtra" : "builderSlots", -1);
            break;
        case AssetKind::None:
            break;
    }
}

void SaveHoldings::GiveOne(const records::AssetRef& asset) {
    switch (asset.kind) {
        case AssetKind::Hero:
            if (HasHero(asset.index))
                AddToEntry("heroExtra", asset.index, 1);
            else
                SetHero(asset.index, true);
            break;
        case AssetKind::Shard:
        case AssetKind::Banner:
        case AssetKind::Relic:
            AddToEntry(CounterKey(asset.kind), asset.index, 1);
            break;
        case AssetKind::Speed:
            AddToNumber(Number("speedLevel") < records::AssetSpeedLevelMax ? "speedLevel" : "speedExtra", 1);
            break;
        case AssetKind::Builder:
            AddToNumber(
                Number("builderSlots", 1) < records::AssetBuilderSlotsMax ? "builderSlots" : "builderExtra",
                1);
            break;
        case AssetKind::None:
            break;
    }
}

}  // namespace server
