#pragma once
// The leaderboards and the season archive, each one server function with its records
// ("records/social_records.h").
#include <functional>
#include <string>

#include "engine/routine.h"
#include "online/nakama_client.h"

namespace records {
struct BoardResult;
struct ArchiveResult;
}  // namespace records

namespace online {

class Leaderboards {
  public:
    using TextFn = std::function<void(const std::string&)>;

    explicit Leaderboards(NakamaClient& client) : client(client) {}

    // A board: board "points", "cores", "networth" or "levels"; view "top" or "friends"; season false
    // for all time. Without a session onFail gets the client's Status() at once and nothing is sent.
    void GetLeaderboard(const std::string& board, const std::string& view,
                        std::function<void(records::BoardResult)> onOk, TextFn onFail, bool season = false);
    // The ended seasons, newest first; without a session as GetLeaderboard.
    void GetSeasonArchive(std::function<void(records::ArchiveResult)> onOk, TextFn onFail);

  private:
    NakamaClient& client;
    engine::RoutineGroup routines;
};

}  // namespace online
