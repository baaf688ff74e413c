#include "server/relay/socket_envelopes.h"

#include <cstdint>
#include <cstring>

namespace server {
namespace {

using records::Json;

// The correlation id goes first, and only when the client sent one.
Json WithCid(const std::string& cid) {
    Json envelope = Json::object();
    if (!cid.empty()) envelope["cid"] = cid;
    return envelope;
}

// Whether eight bytes are all printable ASCII other than '"' and '\\' (bit tricks on one word).
bool PlainWord(const char* bytes) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ull, kHighs = 0x8080808080808080ull;
    std::uint64_t word;
    std::memcpy(&word, bytes, 8);
    auto hasZero = [&](std::uint64_t v) { return (v - kOnes) & ~v & kHighs; };
    auto hasByte = [&](unsigned char b) { return hasZero(word ^ (kOnes * b)); };
    std::uint64_t below = (word - kOnes * 0x20) & ~word & kHighs;  // a byte under 0x20 (or over 0x7f)
    return !((word & kHighs) | below | hasByte(0x7f) | hasByte('"') | hasByte('\\'));
}

// A reader over one message that accepts only the plain form; every miss sends it to the full parser.
class PlainScan {
  public:
    explicit PlainScan(std::string_view text) : text_(text) {}

    void Space() {
        while (at_ < text_.size() &&
               (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r'))
            ++at_;
    }
    bool Take(char c) {
        Space();
        if (at_ >= text_.size() || text_[at_] != c) return false;
        ++at_;
        return true;
    }
    // A string of printable ASCII without escapes: it means exactly what it shows.
    std::optional<std::string_view> String() {
        if (!Take('"')) return std::nullopt;
        size_t start = at_;
        // Eight bytes at a time while none of them ends the string or needs a closer look.
        while (at_ + 8 <= text_.size() && PlainWord(text_.data() + at_)) at_ += 8;
        while (at_ < text_.size() && text_[at_] != '"') {
            unsigned char c = static_cast<unsigned char>(text_[at_]);
            if (c < 0x20 || c >= 0x7f || c == '\\') return std::nullopt;
            ++at_;
        }
        if (at_ >= text_.size()) return std::nullopt;
        return text_.substr(start, at_++ - start);
    }
    bool AtEnd() {
        Space();
        return at_ == text_.size();
    }

  private:
    std::string_view text_;
    size_t at_ = 0;
};

}  // namespace

std::optional<PlainDataSend> ScanPlainDataSend(std::string_view text) {
    PlainScan scan(text);
    if (!scan.Take('{') || scan.String() != "match_data_send" || !scan.Take(':') || !scan.Take('{'))
        return std::nullopt;
    std::optional<std::string_view> matchId, opCode, data;
    do {
        auto key = scan.String();
        if (!key || !scan.Take(':')) return std::nullopt;
        auto value = scan.String();
        if (!value) return std::nullopt;
        auto* slot = *key == "match_id"  ? &matchId
                     : *key == "op_code" ? &opCode
                     : *key == "data"    ? &data
                                         : nullptr;
        // A key seen twice or one the relay does not know: the full parser decides.
        if (!slot || *slot) return std::nullopt;
        *slot = value;
    } while (scan.Take(','));
    if (!scan.Take('}') || !scan.Take('}') || !scan.AtEnd() || !matchId || !opCode || !data)
        return std::nullopt;
    return PlainDataSend{*matchId, *opCode, *data};
}

std::string PresenceJson(const records::Presence& sender) {
    return Json(sender).dump();
}

std::string MatchDataEnvelope(const std::string& matchId, std::string_view senderJson, int op,
                              std::string_view base64Data) {
    std::string id = Json(matchId).dump();
    std::string opText = std::to_string(op);
    std::string out;
    out.reserve(48 + id.size() + senderJson.size() + opText.size() + base64Data.size());
    out.append(R"({"match_data":{"match_id":)").append(id);
    if (!senderJson.empty()) out.append(R"(,"presence":)").append(senderJson);
    out.append(R"(,"op_code":")").append(opText).append(R"(","data":")").append(base64Data).append(R"("}})");
    return out;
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

std::string ErrorEnvelope(const std::string& cid, SocketError code, const std::string& message) {
    Json envelope = WithCid(cid);
    envelope["error"] = Json{{"code", static_cast<int>(code)}, {"message", message}};
    return envelope.dump();
}

std::string PongEnvelope(const std::string& cid) {
    Json envelope = WithCid(cid);
    envelope["pong"] = Json::object();
    return envelope.dump();
}

}  // namespace server
