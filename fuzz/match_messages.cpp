// Every match message a peer can relay, read and written again.
#include <cstdint>
#include <string_view>

#include "records/json_io.h"
#include "records/match_messages.h"

namespace {

template <typename Message>
void RoundTrip(std::string_view text) {
    if (auto message = records::FromJsonText<Message>(text)) records::ToJsonText(*message);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    RoundTrip<records::LobbyMsg>(text);
    RoundTrip<records::StartMsg>(text);
    RoundTrip<records::CmdMsg>(text);
    RoundTrip<records::StateMsg>(text);
    RoundTrip<records::EndMsg>(text);
    RoundTrip<records::ClosedMsg>(text);
    return 0;
}
