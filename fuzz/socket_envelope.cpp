// Realtime socket envelopes as a signed-in client sends them, read by a session of the relay.
#include <cstdint>
#include <memory>
#include <string>

#include "engine/clock.h"
#include "server/relay/realtime_socket.h"
#include "server/relay/rooms.h"

namespace {

class NullChannel final : public server::SocketChannel {
  public:
    void Send(std::shared_ptr<const std::string>) override {}
    void Close() override {}
};

// A hub with one open room that the fuzzing player's socket has joined, so data and leave envelopes
// reach a room too. Every input starts from that same room: what one input does to it (starting it,
// leaving and so closing it) must not decide what the next one reaches. Building it (a hub, a room, a
// join with its lobby, and the drop at the end) costs more than most inputs, so it is built again only
// after an input that could have changed it, and the old socket is closed on whatever that input left.
class Relay {
  public:
    Relay() { Build(); }
    ~Relay() { session_->OnClose(); }

    void Take(const std::string& text) {
        session_->OnText(text);
        if (MayChangeTheRoom(text)) {
            session_->OnClose();
            Build();
        }
    }

  private:
    // Only data envelopes (start, bye) and leaves change a room the player already sits in; a join of it
    // again takes the same seat. A backslash may spell either key with escapes.
    static bool MayChangeTheRoom(const std::string& text) {
        return text.find("op_code") != std::string::npos || text.find("leave") != std::string::npos ||
               text.find('\\') != std::string::npos;
    }

    void Build() {
        session_.reset();
        hub_ = std::make_unique<server::RoomHub>(engine::DefaultClock());
        const std::string room = hub_->Create("host").Value().match_id;
        session_ = std::make_unique<server::RealtimeSession>(
            server::Caller{"fuzz-user", "fuzz-name", "fuzz-session"}, "Fuzz", *hub_,
            server::SocketLimits{1e9, 1e9});
        session_->OnOpen(std::make_shared<NullChannel>());
        session_->OnText(R"({"cid":"1","match_join":{"match_id":")" + room + R"("}})");
    }

    std::unique_ptr<server::RoomHub> hub_;
    std::unique_ptr<server::RealtimeSession> session_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Relay relay;
    relay.Take(std::string(reinterpret_cast<const char*>(data), size));
    return 0;
}
