/*
 * Builds the JSON texts sent to clients on the realtime socket. Each is an object with one key
 * naming the kind of message, and its content below that key. Joined, error and pong envelopes
 * start from WithCid, so a client can match them to its request; match data takes no cid.
 */
#include "server/net/socket_envelopes.h"

namespace server {
namespace {

using records::Json;

// The correlation id goes first, and only when the client sent one.
Json WithCid(const std::string& cid) {
    Json envelope = Json::object();
    if (!cid.empty()) envelope["cid"] = cid;
    return envelope;
}

}  // namespace

// The data must already be Base64, as it is inserted unchanged. A null sender leaves the presence
// key out altogether.
std::string MatchDataEnvelope(const std::string& matchId, const records::Presence* sender, int op,
                              const std::string& base64Data) {
    Json data = Json::object();
    data["match_id"] = matchId;
    if (sender) data["presence"] = *sender;
    data["op_code"] = std::to_string(op);
    data["data"] = base64Data;
    Json envelope = Json::object();
    envelope["match_data"] = std::move(data);
    return envelope.dump();
}

std::string MatchJoinedEnvelope(const std::string& cid, const std::string& matchId,
                                const records::Presence& self,
                                const std::vector<records::Presence>& presences) {
    Json match = Json::object();
    match["match_id"] = matchId;
    match["authoritative"] = true;
    match["label"] = "";
    match["size"] = presences.size();
    match["presences"] = presences;
    match["self"] = self;
    Json envelope = WithCid(cid);
    envelope["match"] = std::move(match);
    return envelope.dump();
}

// The code travels as the enum's number, so MatchNotFound is sent as 4.
std::string ErrorEnvelope(const std::string& cid, SocketError code, const std::string& message) {
    Json envelope = WithCid(cid);
    envelope["error"] = Json{{"code", static_cast<int>(code)}, {"message", message}};
    return envelope.dump();
}

std::string PongEnvelope(const std::string& cid) {
    Json envelope = WithCid(cid);
    // The key alone carries the meaning; its object stays empty.
    envelope["pong"] = Json::object();
    return envelope.dump();
}

}  // namespace server
