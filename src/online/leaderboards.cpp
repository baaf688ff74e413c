/*
 * Turns each leaderboard query into one server call, run as a routine in the object's own group.
 * Both methods check for a session first and otherwise fail without starting a routine.
 */
#include "online/leaderboards.h"

#include "online/nakama_call.h"
#include "records/social_records.h"

namespace online {

using records::ToJsonText;

void Leaderboards::GetLeaderboard(const std::string& board, const std::string& view,
                                  std::function<void(records::BoardResult)> onOk, TextFn onFail,
                                  bool season) {
    // Here onFail runs inside this call, before it returns, so the caller must be ready for it by
    // then. An empty onFail is allowed.
    if (!client.Online()) {
        if (onFail) onFail(client.Status());
        return;
    }
    routines.Start(client.CallRoutine<records::BoardResult>(
                       "get_leaderboard", ToJsonText(records::BoardRequest{board, view, season}),
                       std::move(onOk), std::move(onFail)),
                   "leaderboard");
}

void Leaderboards::GetSeasonArchive(std::function<void(records::ArchiveResult)> onOk, TextFn onFail) {
    if (!client.Online()) {
        if (onFail) onFail(client.Status());
        return;
    }
    routines.Start(client.CallRoutine<records::ArchiveResult>("season_archive", "{}", std::move(onOk),
                                                              std::move(onFail)),
                   "season archive");
}

}  // namespace online
