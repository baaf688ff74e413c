/*
 * Sorts the entries in place, best first, then numbers them in one pass where each entry looks
 * only at the one before it.
 */
#include "server/social/ranking.h"

#include <algorithm>
#include <tuple>

namespace server {

void Rank(std::vector<RankEntry>& entries, bool subBreaksTies) {
    // With subBreaksTies false the second part is 0 for both, so sub cannot split a tie.
    auto key = [subBreaksTies](const RankEntry& e) {
        return std::make_tuple(e.score, subBreaksTies ? e.sub : 0);
    };
    std::stable_sort(entries.begin(), entries.end(), [&](const RankEntry& a, const RankEntry& b) {
        if (key(a) != key(b)) return key(a) > key(b);
        return a.name < b.name;
    });
    for (size_t i = 0; i < entries.size(); ++i)
        entries[i].rank = (i > 0 && key(entries[i]) == key(entries[i - 1]))
                              ? entries[i - 1].rank
                              : static_cast<std::int64_t>(i + 1);
}

}  // namespace server
