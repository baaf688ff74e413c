#include "online/relay_envelopes.h"

#include <charconv>

#include "engine/base64.h"
#include "engine/json.h"

namespace online {
namespace {

// The envelopes go out compact, members in order, every value a string. Written by the JSON library
// so a match id from the server can never break out of its string.
std::string Compact(const nlohmann::ordered_json& envelope) {
    return envelope.dump();
}

nlohmann::ordered_json DataSend(const std::string& matchId, int op, const std::string& payloadJson) {
    return {{"match_id", matchId}, {"op_code", std::to_string(op)}, {"data", engine::Base64Encode(payloadJson)}};
}

// The op code of an incoming text, found in the raw text: the server may write it as a number or a
// string. The first "op_code" key followed by a colon and digits, with a quote before them or none;
// a scan, as a regular expression took a quarter of a millisecond over a snapshot's 9 KB.
std::optional<int> OpCode(std::string_view text) {
    auto space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    auto skipSpace = [&](size_t i) {
        while (i < text.size() && space(text[i])) ++i;
        return i;
    };
    constexpr std::string_view key = "\"op_code\"";
    for (size_t at = text.find(key); at != std::string_view::npos; at = text.find(key, at + 1)) {
        size_t i = skipSpace(at + key.size());
        if (i == text.size() || text[i] != ':') continue;
        i = skipSpace(i + 1);
        if (i < text.size() && text[i] == '"') ++i;
        const size_t digits = i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
        if (i == digits) continue;
        int op = 0;
        if (std::from_chars(text.data() + digits, text.data() + i, op).ec != std::errc()) return std::nullopt;
        return op;
    }
    return std::nullopt;
}

}  // namespace

std::optional<RelayedData> ReadRelayed(std::string_view text, const records::MatchData& data) {
    const std::optional<int> op = OpCode(text);
    if (!op) return std::nullopt;
    if (data.data.empty()) return RelayedData{*op, "{}"};
    auto decoded = engine::Base64Decode(data.data);
    if (!decoded) return std::nullopt;
    return RelayedData{*op, std::move(*decoded)};
}

std::string JoinEnvelope(const std::string& cid, const std::string& matchId) {
    return Compact({{"cid", cid}, {"match_join", {{"match_id", matchId}}}});
}

std::string DataEnvelope(const std::string& matchId, int op, const std::string& payloadJson) {
    return Compact({{"match_data_send", DataSend(matchId, op, payloadJson)}});
}

std::string AnsweredDataEnvelope(const std::string& cid, const std::string& matchId, int op,
                                 const std::string& payloadJson) {
    return Compact({{"cid", cid}, {"match_data_send", DataSend(matchId, op, payloadJson)}});
}

std::string LeaveEnvelope(const std::string& matchId) {
    return Compact({{"match_leave", {{"match_id", matchId}}}});
}

}  // namespace online
