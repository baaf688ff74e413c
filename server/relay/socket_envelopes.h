#pragma once
// The realtime socket's server envelopes in Nakama's JSON form: the op code as a decimal string, the
// data as Base64, and the sender's presence on relayed messages.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/room_records.h"

namespace server {

// Nakama's realtime error codes.
enum class SocketError {
    Runtime = 0,
    Unrecognized = 1,
    Missing = 2,
    BadInput = 3,
    MatchNotFound = 4,
    JoinRejected = 5
};

// A sender's presence as the relay writes it; worked out once per socket, not once per message.
std::string PresenceJson(const records::Presence& sender);
// `senderJson` is empty for the server's own messages; `base64Data` must be valid Base64, which needs
// no escaping in JSON, so the envelope is joined from its pieces.
std::string MatchDataEnvelope(const std::string& matchId, std::string_view senderJson, int op,
                              std::string_view base64Data);

// The parts of a data message in the form clients write it: only `match_data_send` with plain strings
// for `match_id`, `op_code` and `data`, in any order. Found without building a JSON tree; anything else
// (escapes, numbers, other keys, bytes outside ASCII) is nullopt and goes to the full parser.
struct PlainDataSend {
    std::string_view matchId;
    std::string_view opCode;
    std::string_view data;
};
std::optional<PlainDataSend> ScanPlainDataSend(std::string_view text);
std::string MatchJoinedEnvelope(const std::string& cid, const std::string& matchId,
                                const records::Presence& self,
                                const std::vector<records::Presence>& presences);
std::string ErrorEnvelope(const std::string& cid, SocketError code, const std::string& message);
std::string PongEnvelope(const std::string& cid);

}  // namespace server
