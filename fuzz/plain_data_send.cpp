// The relay's fast reader of data envelopes against the full JSON parser, on every text: whatever the
// fast reader takes must be what the full parser reads, or a message would be relayed to a room other
// than the one it names, or with other data. Declining is always safe (the full parser then reads it).
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "engine/json.h"
#include "server/relay/socket_envelopes.h"

namespace {

// The one string `key` of `object`, as the full parser read it.
bool Holds(const engine::Json& object, const char* key, std::string_view value) {
    auto it = object.find(key);
    return it != object.end() && it->is_string() && it->get_ref<const std::string&>() == value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto plain = server::ScanPlainDataSend(text);
    if (!plain) return 0;
    // Taken by the fast reader: the full parser must find an object with the data message alone (so no
    // correlation id or other message was skipped), holding exactly the three strings found.
    auto envelope = engine::ParseObject(text);
    if (!envelope || envelope->size() != 1) std::abort();
    auto send = envelope->find("match_data_send");
    if (send == envelope->end() || !send->is_object() || send->size() != 3) std::abort();
    if (!Holds(*send, "match_id", plain->matchId) || !Holds(*send, "op_code", plain->opCode) ||
        !Holds(*send, "data", plain->data))
        std::abort();
    return 0;
}
