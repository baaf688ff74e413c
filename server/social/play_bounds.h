#pragma once
// How much campaign play the time since the stored save can stand for, by what the battle code pays.
// Offline play is honoured however long it lasts; a jump that no play in that time could make is not.
#include <cstdint>

namespace server {

struct PlayBounds {
    std::int64_t levels = 0;  // levels gained
    std::int64_t points = 0;  // lifetime points earned
    std::int64_t shards = 0;  // hero shards dropped
    std::int64_t items = 0;   // banners and relics dropped
};

// The most an honest game brings `seconds` after the stored save, reaching `toLevel`, when it claims
// `levelsGained` levels and `earned` lifetime points: loot is bounded by the victories, Warlords and Rally
// Calls those figures and that time can hold.
PlayBounds MostPlay(std::int64_t seconds, std::int64_t toLevel, std::int64_t levelsGained, std::int64_t earned);

}  // namespace server
