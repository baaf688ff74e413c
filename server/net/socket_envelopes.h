#pragma once
// The realtime socket's server envelopes in Nakama's JSON form: the op code as a decimal string, the
// data as Base64, and the sender's presence on relayed messages.
#include <string>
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

std::string MatchDataEnvelope(const std::string& matchId, const records::Presence* sender, int op,
                              const std::string& base64Data);
std::string MatchJoinedEnvelope(const std::string& cid, const std::string& matchId,
                                const records::Presence& self,
                                const std::vector<records::Presence>& presences);
std::string ErrorEnvelope(const std::string& cid, SocketError code, const std::string& message);
std::string PongEnvelope(const std::string& cid);

}  // namespace server
