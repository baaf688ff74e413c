/*
 * Translates Market asset ids into a kind and index, and builds the full list of ids from the same
 * family sizes. ParseAssetId tries each numbered prefix through ReadIndex, then the two plain
 * words. A new family has to be added to both functions, or listed ids would not parse.
 */
#include "records/market_asset_ids.h"

#include <charconv>

namespace records {
namespace {

// True when the id is the prefix followed by N in 0..count-1, written without leading zeros.
bool ReadIndex(std::string_view id, std::string_view prefix, int count, int& index) {
    if (!id.starts_with(prefix)) return false;
    std::string_view rest = id.substr(prefix.size());
    if (rest.empty() || (rest.size() > 1 && rest[0] == '0')) return false;
    // from_chars stops at the first character that is not part of the number, so the end check
    // below is what refuses "hero_7x".
    auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), index);
    // The count is exclusive: with 12 heroes "hero_11" passes and "hero_12" does not.
    return ec == std::errc() && end == rest.data() + rest.size() && index >= 0 && index < count;
}

}  // namespace

AssetRef ParseAssetId(std::string_view id) {
    // A failed ReadIndex can leave a number here, as "hero_12" leaves 12, so the returns for ids
    // without a number give -1 outright.
    int i = -1;
    if (ReadIndex(id, "hero_", AssetHeroCount, i)) return {AssetKind::Hero, i};
    if (ReadIndex(id, "shard_", AssetHeroCount, i)) return {AssetKind::Shard, i};
    if (ReadIndex(id, "banner_", AssetBannerCount, i)) return {AssetKind::Banner, i};
    if (ReadIndex(id, "relic_", AssetRelicCount, i)) return {AssetKind::Relic, i};
    if (id == "speed") return {AssetKind::Speed, -1};
    if (id == "builder") return {AssetKind::Builder, -1};
    return {};
}

const std::vector<std::string>& AllAssetIds() {
    // Built once on first use: 12 + 12 + 8 + 12 numbered ids and 2 plain ones make 46.
    static const std::vector<std::string> ids = [] {
        std::vector<std::string> all;
        auto family = [&all](const char* prefix, int count) {
            for (int i = 0; i < count; ++i) all.push_back(prefix + std::to_string(i));
        };
        family("hero_", AssetHeroCount);
        family("shard_", AssetHeroCount);
        family("banner_", AssetBannerCount);
        family("relic_", AssetRelicCount);
        all.push_back("speed");
        all.push_back("builder");
        return all;
    }();
    return ids;
}

}  // namespace records
