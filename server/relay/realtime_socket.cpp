/*
 * Handles one client's realtime socket: it reads each text, charges it against a rate limit, and
 * turns it into a join, data message, leave or pong. A match this node owns goes to the local room
 * hub, while one owned elsewhere is passed to the other-nodes interface when there is one.
 * Refusals the hub returns go back to the client as error envelopes carrying its cid. OnOpen has
 * to run before any text, since replies and local joins use the channel it stores.
 */
#include "server/relay/realtime_socket.h"

#include <algorithm>

#include "engine/base64.h"
#include "engine/json.h"
#include "server/core/crypto.h"
#include "server/core/log_text.h"

namespace server {
namespace {

// Nakama sends ids and op codes as strings, but a client may write numbers.
std::string TextOf(const engine::Json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end()) return "";
    if (it->is_string()) return it->get<std::string>();
    // The number 5 becomes "5", but a fraction such as 5.5 falls through to "", just like a
    // missing key.
    if (it->is_number_integer()) return std::to_string(it->get<std::int64_t>());
    return "";
}

}  // namespace

// The random part tells two sockets of one user apart. presenceJson_ is built from member_, so
// member_ must stay declared before it in the class.
RealtimeSession::RealtimeSession(const Caller& caller, const std::string& name, RoomHub& rooms,
                                 SocketLimits limits, OtherNodes* others)
    : member_{{caller.userId, RandomHex(16), caller.username}, name},
      presenceJson_(PresenceJson(member_.presence)),
      rooms_(rooms),
      others_(others),
      limits_(limits),
      tokens_(limits.burst),
      refilled_(std::chrono::steady_clock::now()) {}

void RealtimeSession::OnOpen(std::shared_ptr<SocketChannel> channel) {
    channel_ = std::move(channel);
    if (others_) others_->Opened(member_, channel_);
}

// Without other nodes every match counts as local.
bool RealtimeSession::Elsewhere(const std::string& matchId) const {
    return others_ && !others_->Owns(matchId);
}

// A token bucket that starts full at the burst size. At 10 messages per second, a pause of 0.25 s
// earns 2.5 tokens, capped at the burst; a refused message costs nothing, and fractions carry
// over.
bool RealtimeSession::TakeToken() {
    auto now = std::chrono::steady_clock::now();
    double seconds = std::chrono::duration<double>(now - refilled_).count();
    refilled_ = now;
    tokens_ = std::min(limits_.burst, tokens_ + seconds * limits_.messagesPerSecond);
    if (tokens_ < 1) return false;
    tokens_ -= 1;
    return true;
}

void RealtimeSession::Reply(const std::string& text) {
    if (channel_) channel_->Send(text);
}

// The battle's data messages come many times a second and nearly all in the plain form, so they are
// read without a JSON tree; everything else takes the full parser.
void RealtimeSession::OnText(std::string_view text) {
    if (auto plain = ScanPlainDataSend(text)) {
        if (!TakeToken())
            return Reply(ErrorEnvelope("", SocketError::BadInput, "Too many messages: slow down"));
        return Relay(std::string(plain->matchId), plain->opCode, plain->data, "");
    }
    auto envelope = engine::ParseObject(text);
    // Read before the token is taken, so that even a rate refusal carries the client's cid.
    std::string cid = envelope ? TextOf(*envelope, "cid") : "";
    if (!TakeToken()) return Reply(ErrorEnvelope(cid, SocketError::BadInput, "Too many messages: slow down"));
    if (!envelope)
        return Reply(ErrorEnvelope("", SocketError::Unrecognized, "Messages must be JSON objects"));
    // A key whose value isn't an object counts as absent, so {"ping": 1} is answered as
    // unrecognised.
    auto part = [&](const char* key) -> const engine::Json* {
        auto it = envelope->find(key);
        return it != envelope->end() && it->is_object() ? &*it : nullptr;
    };
    if (const auto* join = part("match_join")) {
        std::string matchId = TextOf(*join, "match_id");
        // A match of a node that is not there is answered as one that ended, by this node.
        if (Elsewhere(matchId) && others_->Reaches(matchId)) return others_->Join(matchId, cid, member_);
        auto refusal = rooms_.Join(matchId, cid, member_, channel_);
        if (refusal) Reply(ErrorEnvelope(cid, refusal->code, refusal->message));
    } else if (const auto* data = part("match_data_send")) {
        Relay(TextOf(*data, "match_id"), TextOf(*data, "op_code"), TextOf(*data, "data"), cid);
    } else if (const auto* leave = part("match_leave")) {
        std::string matchId = TextOf(*leave, "match_id");
        // An id that names no valid node falls through to the local hub.
        if (Elsewhere(matchId) && IsNodeName(NodeOfMatch(matchId))) return others_->Leave(matchId, member_);
        rooms_.Leave(matchId, member_);
    } else if (part("ping")) {
        Reply(PongEnvelope(cid));
    } else {
        Reply(ErrorEnvelope(cid, SocketError::Unrecognized, "Unrecognised message"));
    }
}

void RealtimeSession::Relay(const std::string& matchId, std::string_view opText, std::string_view payload,
                            const std::string& cid) {
    // Nine digits reach at most 999999999, which fits an int, so std::stoi below cannot overflow
    // or throw; "-1" fails the digit check.
    if (opText.empty() || opText.size() > 9 ||
        !std::all_of(opText.begin(), opText.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
        !engine::IsBase64(payload))
        return Reply(
            ErrorEnvelope(cid, SocketError::BadInput, "A data message needs an op code and Base64 data"));
    int op = std::stoi(std::string(opText));
    // Built once and shared by every recipient.
    auto envelope =
        std::make_shared<const std::string>(MatchDataEnvelope(matchId, presenceJson_, op, payload));
    // Longer than the receivers take, it would cost each of them the socket (the host: the battle).
    if (envelope->size() > limits_.relayedBytes)
        return Reply(ErrorEnvelope(cid, SocketError::BadInput, "That message is too long to relay"));
    if (Elsewhere(matchId) && IsNodeName(NodeOfMatch(matchId))) return others_->Send(matchId, cid, member_, op, *envelope);
    auto refusal = rooms_.Send(matchId, member_, op, std::move(envelope));
    if (refusal) Reply(ErrorEnvelope(cid, refusal->code, refusal->message));
}

// The local hub and the other nodes are both told before the channel is released; after that,
// Reply does nothing.
void RealtimeSession::OnClose() {
    rooms_.Dropped(member_);
    if (others_) others_->Closed(member_);
    channel_.reset();
}

}  // namespace server
