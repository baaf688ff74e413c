// Every match message a peer can relay, read and written again; snapshots by both of their readers.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "records/json_io.h"
#include "records/match_messages.h"
#include "records/state_text.h"

namespace {

template <typename Message>
void RoundTrip(std::string_view text) {
    if (auto message = records::FromJsonText<Message>(text)) records::ToJsonText(*message);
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
    RoundTrip<records::LobbyMsg>(text);
    RoundTrip<records::StartMsg>(text);
    RoundTrip<records::CmdMsg>(text);
    RoundTrip<records::StateMsg>(text);
    SnapshotAlike(text);
    RoundTrip<records::EndMsg>(text);
    RoundTrip<records::ClosedMsg>(text);
    return 0;
}
