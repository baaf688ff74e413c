#pragma once
// One realtime socket in Nakama's JSON format: the join, data and leave envelopes of the match relay,
// and ping/pong, with a rate limit per socket. The transport caps the size of one message and the
// bytes waiting to go out to a slow client.
#include <chrono>
#include <memory>
#include <string>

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

    Member member_;
    RoomHub& rooms_;
    SocketLimits limits_;
    std::shared_ptr<SocketChannel> channel_;
    double tokens_;
    std::chrono::steady_clock::time_point refilled_;
};

}  // namespace server
