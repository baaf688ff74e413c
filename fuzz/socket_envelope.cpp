// Realtime socket envelopes as a signed-in client sends them, read by a session of the relay.
#include <cstdint>
#include <memory>
#include <string>

#include "engine/clock.h"
#include "server/social/realtime_socket.h"
#include "server/social/rooms.h"

namespace {

class NullChannel final : public server::SocketChannel {
  public:
    void Send(std::shared_ptr<const std::string>) override {}
    void Close() override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A hub of its own per input: what one input does to a room (starting it, leaving and so closing it)
    // must not decide what the next input reaches, or a single leave would shut the relay for the rest
    // of the run.
    server::RoomHub hub(engine::DefaultClock());
    const std::string room = hub.Create("host").Value().match_id;
    server::RealtimeSession session({"fuzz-user", "fuzz-name", "fuzz-session"}, "Fuzz", hub, {1e9, 1e9});
    session.OnOpen(std::make_shared<NullChannel>());
    // A join of the open room first, so data and leave envelopes reach a room too.
    session.OnText(R"({"cid":"1","match_join":{"match_id":")" + room + R"("}})");
    session.OnText(std::string(reinterpret_cast<const char*>(data), size));
    session.OnClose();
    return 0;
}
