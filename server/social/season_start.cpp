/*
 * Settles the first day of season 1 once, inside one write transaction, and returns the recorded
 * day on later starts.
 */
#include "server/social/season_start.h"

#include <charconv>
#include <string>

#include "server/social/season_archive.h"

namespace server {
namespace {

const char* const kSeasonStartKey = "season_start";

std::int64_t StartOfDay(std::int64_t now) {
    // The second modulo keeps times before 1970 right: for -1 the remainder becomes 86399 and the
    // day starts at -86400.
    return now - ((now % 86400) + 86400) % 86400;
}

}  // namespace

std::int64_t RecordedSeasonStart(SocialStorage& storage, std::int64_t now) {
    std::int64_t start = 0;
    // Several nodes may start at once: the first to write wins and the others read its day.
    storage.Write([&](SocialTx& tx) -> std::optional<ApiError> {
        if (auto recorded = tx.Meta(kSeasonStartKey)) {
            const char* end = recorded->data() + recorded->size();
            // A record counts only if it parses to its last character; "12x" falls through and is
            // replaced.
            if (std::from_chars(recorded->data(), end, start).ptr == end) return std::nullopt;
        }
        const bool numberedBefore =
            tx.LowestStandingSeason() > 0 || tx.Meta(SeasonArchive::ArchivedKey).has_value();
        start = numberedBefore ? EarlierSeasonStart : StartOfDay(now);
        tx.SetMeta(kSeasonStartKey, std::to_string(start));
        return std::nullopt;
    });
    return start;
}

}  // namespace server
