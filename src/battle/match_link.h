#pragma once
#include <functional>
#include <string>

#include "records/match_messages.h"

namespace battle {

// What an online battle needs of the match service: the room's facts, sending, leaving, and the
// room's messages. The game passes the real service (OnlineMatchLink); tests pass one they drive.
class MatchLink {
  public:
    // Called on the main thread when the room's messages arrive.
    struct Handlers {
        std::function<void(const records::StartMsg&)> Start;
        std::function<void(const std::string& sender, const records::CmdMsg&)> Command;
        std::function<void(const records::StateMsg&)> State;
        std::function<void(const records::EndMsg&)> End;
        std::function<void(const std::string& reason)> Closed;
        std::function<void()> LobbyChanged;
        std::function<void()> HostShouldStart;
    };

    virtual ~MatchLink() = default;

    virtual void Subscribe(Handlers handlers) = 0;
    virtual bool IsHost() const = 0;
    virtual bool Started() const = 0;
    // Seats taken in the lobby.
    virtual int Players() const = 0;
    // The last lobby message; null before the first one and outside a room.
    virtual const records::LobbyMsg* Lobby() const = 0;
    virtual std::string MyUserId() const = 0;
    // Sends the start once (host only).
    virtual void SendStart(const records::StartMsg& start) = 0;
    virtual void Send(int op, const std::string& payloadJson) = 0;
    virtual void Leave() = 0;
};

}  // namespace battle
