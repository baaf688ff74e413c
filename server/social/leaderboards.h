#pragma once
#include "engine/clock.h"
#include "records/social_records.h"
#include "server/core/api_error.h"
#include "server/core/caller.h"
#include "server/social/market.h"
#include "server/social/parsed_holdings.h"
#include "server/social/seasons.h"
#include "server/storage/social_storage.h"

namespace server {

// The boards "points", "cores", "networth" and "levels", all time or this season, for everyone or for
// the caller and their friends. Every registered commander is on the all-time boards (0 until they
// play); the season's levels and net worth boards list those who played this season.
class Leaderboards {
  public:
    static constexpr int Rows = 50;

    Leaderboards(SocialStorage& storage, const Market& market, const SeasonCalendar& seasons,
                 const engine::Clock& clock)
        : storage_(storage), market_(market), seasons_(seasons), clock_(clock) {}

    Result<records::BoardResult> Get(const Caller& caller, const records::BoardRequest& request);

  private:
    SocialStorage& storage_;
    const Market& market_;
    const SeasonCalendar& seasons_;
    const engine::Clock& clock_;
    ParsedHoldings holdings_;
};

}  // namespace server
