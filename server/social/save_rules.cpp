/*
 * Compares an uploaded save with the stored one and answers with the first reason to refuse it.
 * CheckUpload bounds the upload's figures, takes the rise in lifetime points and level, holds it
 * against what the elapsed time allows, and only then weighs the rise of each asset. Spending is
 * worked out before the assets, because it decides whether Shop goods may rise at all.
 * KnownHoldings and both forms of FiguresInRange share one range test.
 */
#include "server/social/save_rules.h"

#include <algorithm>

#include "records/market_asset_ids.h"
#include "server/social/play_bounds.h"
#include "server/social/save_holdings.h"

namespace server {
namespace {

using records::AssetKind;

std::int64_t Figure(const engine::Json& save, const char* key) {
    auto it = save.find(key);
    return it != save.end() && it->is_number_integer() ? it->get<std::int64_t>() : 0;
}

// 900.5 or 1e300 is no figure the game writes, and must not pass as one that counts as 0.
bool InRange(const engine::Json& value) {
    auto figure = engine::WholeNumber<std::int64_t>(value);
    return figure && *figure >= 0 && *figure <= SaveHoldings::Largest;
}

// Looks at each hero alone, since a sum would hide a trade: 10 shards less for one hero and 10
// more for another still count as a fall.
bool ShardsFell(SaveHoldings& stored, SaveHoldings& upload) {
    for (int hero = 0; hero < records::AssetHeroCount; ++hero)
        if (upload.Count({AssetKind::Shard, hero}) < stored.Count({AssetKind::Shard, hero})) return true;
    return false;
}

}  // namespace

bool FiguresInRange(const engine::Json& save) {
    return FiguresInRange(save, {"points", "totalPoints", "level"});
}

bool FiguresInRange(const engine::Json& object, std::initializer_list<const char*> keys) {
    for (const char* key : keys) {
        auto it = object.find(key);
        if (it == object.end()) continue;
        if (!InRange(*it)) return false;
    }
    return true;
}

std::optional<engine::Json> KnownHoldings(const engine::Json& holdings) {
    engine::Json known = engine::Json::object();
    // Walking the catalogue rather than the report is what drops unknown ids without failing the
    // run.
    for (const std::string& id : records::AllAssetIds()) {
        auto it = holdings.find(id);
        if (it == holdings.end()) continue;
        if (!InRange(*it)) return std::nullopt;
        known[id] = *it;
    }
    return known;
}

UploadCheck CheckUpload(engine::Json& stored, engine::Json& upload, std::int64_t secondsSince) {
    if (!FiguresInRange(upload)) return UploadCheck::OutOfRange;
    std::int64_t earned = Figure(upload, "totalPoints") - Figure(stored, "totalPoints");
    std::int64_t levels = Figure(upload, "level") - Figure(stored, "level");
    // On equal lifetime points the level decides: 500 points at level 4 is behind 500 points at
    // level 5.
    if (earned < 0 || (earned == 0 && levels < 0)) return UploadCheck::Behind;
    PlayBounds most = MostPlay(secondsSince, Figure(upload, "level"), levels, earned);
    if (levels > most.levels || earned > most.points) return UploadCheck::TooFar;
    SaveHoldings before(stored), after(upload);
    // With 300 points before, 200 earned and 450 left, 50 were spent; with 600 left the result is
    // -100, so points came back from nowhere.
    std::int64_t spent = before.Points() + earned - after.Points();
    if (spent < 0) return UploadCheck::Behind;
    std::int64_t shards = 0, items = 0;
    bool shopped = spent > 0 || ShardsFell(before, after);
    for (const std::string& id : records::AllAssetIds()) {
        records::AssetRef asset = records::ParseAssetId(id);
        std::int64_t rise = after.Count(asset) - before.Count(asset);
        if (rise <= 0) continue;
        std::int64_t allowed = 0;
        switch (asset.kind) {
            case AssetKind::Shard:
                // Drops are bounded as a total over all heroes, so the rise is only summed here;
                // `continue` goes to the next asset and skips the per-asset test below the switch.
                shards += rise;
                continue;
            case AssetKind::Banner:
            case AssetKind::Relic:
                items += rise;
                continue;
            case AssetKind::Hero:
                // A stored mask of 5 (binary 101) marks heroes 0 and 2 as owned, so hero 1 may
                // rise by one and those two may not.
                allowed = shopped && !((Figure(stored, "heroMask") >> asset.index) & 1) ? 1 : 0;
                break;
            case AssetKind::Speed:
                allowed = spent > 0 ? records::AssetSpeedLevelMax - Figure(stored, "speedLevel") : 0;
                break;
            case AssetKind::Builder:
                // A stored save without the field counts as having one slot, which leaves one less
                // than the maximum to buy.
                allowed = spent > 0 ? records::AssetBuilderSlotsMax - std::max<std::int64_t>(1, Figure(stored, "builderSlots")) : 0;
                break;
            case AssetKind::None:
                break;
        }
        if (rise > allowed) return UploadCheck::Behind;
    }
    // More than those battles drop is loot brought back from a listing, or minted: the game pulls.
    if (shards > most.shards || items > most.items) return UploadCheck::Behind;
    return UploadCheck::Accepted;
}

}  // namespace server
