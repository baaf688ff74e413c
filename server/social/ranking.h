#pragma once
// Ranking shared by the boards and the season archive: higher scores first, equal scores share a rank
// (1, 2, 2, 4), and the order among equals is by name so it stays the same between calls.
#include <cstdint>
#include <string>
#include <vector>

namespace server {

struct RankEntry {
    std::string id;
    std::string name;
    std::int64_t score = 0;
    std::int64_t sub = 0;
    std::int64_t rank = 0;
};

// Sorts and ranks; `subBreaksTies` lets a higher sub rank above an equal score.
void Rank(std::vector<RankEntry>& entries, bool subBreaksTies);

}  // namespace server
