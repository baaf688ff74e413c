// Every match message a peer can relay, read and written again; snapshots by both of their readers.
// Each message is read the way records::FromJsonText reads it: the one depth-checked parse, then the
// message's own reader. The parse is the same for every message, so it runs once per input.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "records/json_io.h"
#include "records/match_messages.h"
#include "records/state_text.h"

namespace {

template <typename Message>
void RoundTrip(const engine::Json& object) {
    Message message;
    from_json(object, message);
    records::ToJsonText(message);
}

// The snapshot's own reader and writer must agree with the generic ones on every text.
void SnapshotAlike(std::string_view text) {
    auto generic = records::FromJsonText<records::StateMsg>(text);
    auto own = records::ReadStateText(text);
    if (generic.has_value() != own.has_value()) std::abort();
    if (generic && (records::ToJsonText(*own) != records::ToJsonText(*generic) ||
                    records::StateText(*generic) != records::ToJsonText(*generic)))
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    SnapshotAlike(text);
    auto object = engine::ParseObject(text);
    if (!object) return 0;
    RoundTrip<records::LobbyMsg>(*object);
    RoundTrip<records::StartMsg>(*object);
    RoundTrip<records::CmdMsg>(*object);
    RoundTrip<records::StateMsg>(*object);
    RoundTrip<records::EndMsg>(*object);
    RoundTrip<records::ClosedMsg>(*object);
    return 0;
}
