/*
 * Forwards each MatchLink call to one online::MatchService and keeps no state of its own.
 */
#pragma once
#include "battle/match_link.h"
#include "online/match_service.h"

namespace battle {

// The controller's way to the game's real match service.
class OnlineMatchLink : public MatchLink {
  public:
    explicit OnlineMatchLink(online::MatchService& match) : match(match) {}

    void Subscribe(Handlers handlers) override;
    bool IsHost() const override { return match.IsHost(); }
    bool Started() const override { return match.Started(); }
    int Players() const override { return match.Players(); }
    // Turns the service's empty lobby into null; otherwise the pointer leads to the message the
    // service holds, with no copy made.
    const records::LobbyMsg* Lobby() const override { return match.Lobby() ? &*match.Lobby() : nullptr; }
    std::string MyUserId() const override { return match.MyUserId(); }
    void SendStart(const records::StartMsg& start) override { match.SendStart(start); }
    void Send(int op, const std::string& payloadJson) override { match.Send(op, payloadJson); }
    void Leave() override { match.Leave(); }

  private:
    // Held by reference and not owned, so the service must outlive this link.
    online::MatchService& match;
};

}  // namespace battle
