/*
 * Moves each handler of a subscription into the matching callback slot of the match service, so a
 * later Subscribe replaces all seven.
 */
#include "battle/online_match_link.h"

namespace battle {

void OnlineMatchLink::Subscribe(Handlers on) {
    match.OnStart = std::move(on.Start);
    match.OnCmd = std::move(on.Command);
    match.OnState = std::move(on.State);
    match.OnEnd = std::move(on.End);
    match.OnClosed = std::move(on.Closed);
    match.OnLobby = std::move(on.LobbyChanged);
    match.OnHostShouldStart = std::move(on.HostShouldStart);
}

}  // namespace battle
