#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/color.h"
#include "progression/save_data.h"

namespace progression {

// The sprite an asset row shows.
enum class IconKind { Crown, Flag, Shield, Sword };

// Everything that can change hands on the Market, by its short id ("hero_7", "shard_3", "banner_0",
// "relic_11", "speed", "builder"), mapped onto the fields of the save record.
class MarketAssets {
  public:
    static constexpr double TaxRate = 0.005;

    // Heroes in Shop order, their shards in the same order, items in catalogue order, speed, builder.
    static const std::vector<std::string>& All();

    static int Count(const SaveData& save, std::string_view id);
    static void Add(SaveData& save, std::string_view id);
    static void Add(SaveData& save, std::string_view id, int quantity);
    // Gives up extras before the copy that carries a bonus; false and no change when none is held.
    static bool Remove(SaveData& save, std::string_view id);

    static std::string Name(std::string_view id);
    static std::string Describe(std::string_view id);
    // "#RRGGBB"
    static engine::Color Accent(std::string_view id);
    static IconKind Icon(std::string_view id);
    // Points taken from each side of a trade at `price`; 64-bit, as a quantity times a price may be.
    static std::int64_t Tax(std::int64_t price);
    // {"hero_7":1,"shard_3":4,"speed":2}: every held asset in All order.
    static std::string HoldingsJson(const SaveData& save);
};

}  // namespace progression
