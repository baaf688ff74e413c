#pragma once
// The Market's asset ids ("hero_7", "shard_3", "banner_0", "relic_11", "speed", "builder") and how far
// each numbered family goes. The game and the server both read ids through this table.
#include <string>
#include <string_view>
#include <vector>

namespace records {

enum class AssetKind { None, Hero, Shard, Banner, Relic, Speed, Builder };

struct AssetRef {
    AssetKind kind = AssetKind::None;
    int index = -1;  // the N of a numbered id
};

inline constexpr int AssetHeroCount = 12;
inline constexpr int AssetBannerCount = 8;
inline constexpr int AssetRelicCount = 12;
// Bought levels and slots stop here; further copies are held as extras.
inline constexpr int AssetSpeedLevelMax = 10;
inline constexpr int AssetBuilderSlotsMax = 3;

// What an id names; kind None for anything that is not an asset (N with leading zeros included).
AssetRef ParseAssetId(std::string_view id);
// Every asset id: heroes, shards, banners and relics by number, then "speed" and "builder".
const std::vector<std::string>& AllAssetIds();

}  // namespace records
