#pragma once
// One realtime socket in Nakama's JSON format: the join, data and leave envelopes of the match relay,
// and ping/pong, with a rate limit per socket. The transport caps the size of one message and the
// bytes waiting to go out to a slow client.
#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "server/core/caller.h"
#include "server/net/http_transport.h"
#include "server/social/rooms.h"

namespace server {

struct SocketLimits {
    double messagesPerSecond = 20;  // steady rate of a socket's messages
    double burst = 40;              // messages a socket may send at once
};

class RealtimeSession final : public SocketSession {
  public:
    RealtimeSession(const Caller& caller, const std::string& name, RoomHub& rooms, SocketLimits limits);

    void OnOpen(std::shared_ptr<SocketChannel> channel) override;
    void OnText(const std::string& text) override;
    void OnClose() override;

  private:
    bool TakeToken();
    void Reply(const std::string& text);
    // Checks a data message's op code and data and hands it to its room.
    void Relay(const std::string& matchId, std::string_view opText, std::string_view payload,
               const std::string& cid);

    Member member_;
    std::string presenceJson_;
    RoomHub& rooms_;
    SocketLimits limits_;
    std::shared_ptr<SocketChannel> channel_;
    double tokens_;
    std::chrono::steady_clock::time_point refilled_;
};

}  // namespace server
