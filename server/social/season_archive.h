#pragma once
#include "engine/clock.h"
#include "records/social_records.h"
#include "server/core/caller.h"
#include "server/social/seasons.h"
#include "server/storage/social_storage.h"

namespace server {

// Keeps the top commanders of every ended season. Season figures are kept per season number, so a new
// season starts from 0 by itself; the roll-over only has to archive what ended, once per season, even
// when the server was down at the boundary (it catches up on every season missed).
class SeasonArchive {
  public:
    static constexpr int TopRows = 25;
    // The server's own record of the last season archived.
    static constexpr const char* ArchivedKey = "archived_through";

    SeasonArchive(SocialStorage& storage, const SeasonCalendar& seasons, const engine::Clock& clock)
        : storage_(storage), seasons_(seasons), clock_(clock) {}

    // Archives every ended season not archived yet; each season is one transaction.
    void RollOver();
    records::ArchiveResult List(const Caller& caller);

  private:
    SeasonCalendar::Season Numbered(int number, std::int64_t now) const;
    std::optional<int> NextToArchive(SocialTx& tx, int current);

    SocialStorage& storage_;
    const SeasonCalendar& seasons_;
    const engine::Clock& clock_;
};

}  // namespace server
