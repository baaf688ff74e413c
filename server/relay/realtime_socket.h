#pragma once
// One realtime socket in Nakama's JSON format: the join, data and leave envelopes of the match relay,
// and ping/pong, with a rate limit per socket. The transport caps the size of one message and the
// bytes waiting to go out to a slow client.
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "server/core/caller.h"
#include "server/net/http_transport.h"
#include "server/relay/rooms.h"

namespace server {

struct SocketLimits {
    double messagesPerSecond = 20;  // steady rate of a socket's messages
    double burst = 40;              // messages a socket may send at once
    // The longest text relayed: the transport's cap on one incoming message, which the games keep for
    // theirs too. A message near that cap grows by the sender's presence on its way.
    std::size_t relayedBytes = 64 * 1024;
};

// The other nodes of several, as a socket sees them: rooms they own are reached through them.
class OtherNodes {
  public:
    virtual ~OtherNodes() = default;
    virtual bool Owns(const std::string& matchId) const = 0;  // whether this node owns the match
    // Whether the match names a live node of the cluster; a match id is the client's, so its node is
    // checked before any bus work (watching it, publishing to it).
    virtual bool Reaches(const std::string& matchId) = 0;
    virtual void Opened(const Member& member, std::shared_ptr<SocketChannel> channel) = 0;
    virtual void Closed(const Member& member) = 0;
    virtual void Join(const std::string& matchId, const std::string& cid, const Member& member) = 0;
    virtual void Send(const std::string& matchId, const std::string& cid, const Member& member, int op,
                      const std::string& envelope) = 0;
    virtual void Leave(const std::string& matchId, const Member& member) = 0;
};

class RealtimeSession final : public SocketSession {
  public:
    RealtimeSession(const Caller& caller, const std::string& name, RoomHub& rooms, SocketLimits limits,
                    OtherNodes* others = nullptr);

    void OnOpen(std::shared_ptr<SocketChannel> channel) override;
    void OnText(std::string_view text) override;
    void OnClose() override;

  private:
    bool TakeToken();
    void Reply(const std::string& text);
    // Checks a data message's op code and data and hands it to its room.
    void Relay(const std::string& matchId, std::string_view opText, std::string_view payload,
               const std::string& cid);
    bool Elsewhere(const std::string& matchId) const;

    Member member_;
    std::string presenceJson_;
    RoomHub& rooms_;
    OtherNodes* others_;
    SocketLimits limits_;
    std::shared_ptr<SocketChannel> channel_;
    double tokens_;
    std::chrono::steady_clock::time_point refilled_;
};

}  // namespace server
