/*
 * Answers the game's HTTP requests and opens its realtime sockets. Handle passes a request to
 * Route, which answers the health and liveness paths without credentials and sends the rest either
 * through the server key check to the sign-in calls or through a session token to the account,
 * logout and RPC calls. Upgrade authenticates a socket by the token in its query and wraps the
 * hook's session in one that reports presence. Failures travel back as Result values, except for
 * storage exceptions, which the two entry points turn into error answers. Accounts, functions,
 * presence and clock are held by reference and must outlive the Api.
 */
#include "server/api/api.h"

#include "engine/base64.h"
#include "engine/text.h"
#include "records/json_io.h"
#include "server/core/crypto.h"
#include "server/net/error_response.h"
#include "server/storage/storage_failure.h"

namespace server {
namespace {

constexpr const char* kRpcPrefix = "/v2/rpc/";
const char* const kUnreachable = "The game server cannot reach its database right now";
const char* const kStorageFull = "The game server's storage is full right now";

HttpResponse Ok(const std::string& body) {
    return {200, body};
}

template <typename Record>
HttpResponse Reply(const Result<Record>& result) {
    if (!result.Ok()) return ErrorResponse(result.Error());
    return Ok(records::ToJsonText(result.Value()));
}

// The request body as a record; nullopt (and the 400 answer in `refusal`) when it is not a JSON object.
template <typename Record>
std::optional<Record> ReadBody(const HttpRequest& request, HttpResponse& refusal) {
    // An empty optional comes back exactly when `refusal` was filled, so callers test the record
    // first and return `refusal` only without one.
    auto record = records::FromJsonText<Record>(request.body);
    if (!record) refusal = ErrorResponse(Invalid("request body must be a JSON object"));
    return record;
}

bool CreateFlag(const HttpRequest& request) {
    // Nakama creates the account unless told otherwise.
    auto create = QueryValue(request.query, "create");
    // Only the exact text "false" turns creation off: a missing parameter, "create=", "create=0"
    // and "create=False" all leave it on.
    return !create || *create != "false";
}

std::string BearerToken(const std::string& authorization) {
    constexpr std::string_view prefix = "Bearer ";
    // A header holding the prefix and nothing after it also yields the empty token. The scheme is
    // matched with its exact case and one space.
    if (authorization.size() <= prefix.size() || authorization.compare(0, prefix.size(), prefix) != 0)
        return "";
    return authorization.substr(prefix.size());
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    // Zero is a valid digit, so -1 marks a character that is not hexadecimal; PercentDecode tests
    // for it before doing arithmetic.
    return -1;
}

std::string PercentDecode(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // An escape is decoded only when both digits exist and are hexadecimal; otherwise the
        // percent sign is kept as it stands. "%41+b%2" becomes "A b%2".
        if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
            HexValue(text[i + 2]) >= 0) {
            // The decoded byte goes straight to the output, so "%2B" gives a plus sign and is not
            // turned into a space by the branch below.
            out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            i += 2;
        } else {
            out += text[i] == '+' ? ' ' : text[i];
        }
    }
    return out;
}

// Keeps a socket's player counted as online while it is open and talking.
class PresenceSession final : public SocketSession {
  public:
    PresenceSession(std::shared_ptr<SocketSession> inner, Caller caller, Presence& presence,
                    const engine::Clock& clock)
        : inner_(std::move(inner)), caller_(std::move(caller)), presence_(presence), clock_(clock) {}
    void OnOpen(std::shared_ptr<SocketChannel> channel) override {
        presence_.SocketOpened(caller_.userId, engine::UnixSeconds(clock_.Now()));
        // The inner session may be null, when no socket hook is set or the hook returns none.
        // Presence is still counted then, and the messages go nowhere.
        if (inner_) inner_->OnOpen(std::move(channel));
    }
    void OnText(std::string_view text) override {
        Mark();
        if (inner_) inner_->OnText(text);
    }
    void OnClose() override {
        presence_.SocketClosed(caller_.userId);
        if (inner_) inner_->OnClose();
    }

  private:
    // Presence counts in whole seconds, so a socket's many messages within one second mark it once.
    void Mark() {
        std::int64_t now = engine::UnixSeconds(clock_.Now());
        // Messages at 100.1 and 100.9 seconds both give 100, so the second returns here; one at
        // 101 calls Seen again.
        if (now == marked_) return;
        marked_ = now;
        presence_.Seen(caller_.userId, now);
    }
    // Starts at a second the running clock does not give, so the first message on a socket is
    // marked.
    std::int64_t marked_ = -1;
    std::shared_ptr<SocketSession> inner_;
    Caller caller_;
    Presence& presence_;
    const engine::Clock& clock_;
};

}  // namespace

std::optional<std::string> QueryValue(const std::string& query, const std::string& name) {
    size_t start = 0;
    // The bound includes the end of the text, so an empty query or a trailing "&" gives one last
    // empty pair; the next start then lies past the end and stops the loop.
    while (start <= query.size()) {
        size_t end = query.find('&', start);
        if (end == std::string::npos) end = query.size();
        std::string_view pair(query.data() + start, end - start);
        size_t eq = pair.find('=');
        // Splitting comes before decoding, so an escaped "&" or "=" stays part of its name or
        // value. The first match wins, and a name without "=" counts as present with an empty
        // value.
        if (PercentDecode(pair.substr(0, eq)) == name)
            return eq == std::string_view::npos ? "" : PercentDecode(pair.substr(eq + 1));
        start = end + 1;
    }
    return std::nullopt;
}

Api::Api(std::string serverKey, AccountService& accounts, const FunctionRegistry& functions,
         Presence& presence, const engine::Clock& clock)
    : serverKey_(std::move(serverKey)),
      accounts_(accounts),
      functions_(functions),
      presence_(presence),
      clock_(clock) {}

// Takes the Basic scheme's "user:password" in base64 and compares only what precedes the first
// colon, so "abc:" and "abc" both offer "abc". The comparison takes constant time, so that its
// duration does not tell how much of a guess was right.
bool Api::ServerKeyMatches(const std::string& authorization) const {
    constexpr std::string_view prefix = "Basic ";
    if (authorization.compare(0, prefix.size(), prefix) != 0) return false;
    auto decoded = engine::Base64Decode(engine::Trim(authorization.substr(prefix.size())));
    if (!decoded) return false;
    // The key is the user name; the password is empty.
    return ConstantTimeEqual(decoded->substr(0, decoded->find(':')), serverKey_);
}

// Storage calls below may throw from any depth; catching here lets the routes handle only Result
// errors. Other exceptions pass through to the caller.
HttpResponse Api::Handle(const HttpRequest& request) {
    try {
        return Route(request);
    } catch (const StorageUnavailable& e) {
        return Unavailable(e);
    } catch (const StorageFull& e) {
        return Full(e);
    }
}

HttpResponse Api::Unavailable(const std::exception& cause) {
    unavailableWarning_.Report(std::string("database unreachable: ") + cause.what());
    return ErrorResponse({Code::Unavailable, kUnreachable});
}

// Nakama's gateway would answer 429 for the code, which a client reads as a refusal of itself; the
// full disk is the server's, so 507.
HttpResponse Api::Full(const std::exception& cause) {
    fullWarning_.Report(std::string("storage full: ") + cause.what());
    HttpResponse answer = ErrorResponse({Code::ResourceExhausted, kStorageFull});
    // Replaces the status alone; the body stays as ErrorResponse built it for ResourceExhausted.
    answer.status = 507;
    return answer;
}

HttpResponse Api::Health() const {
    engine::Json parts = engine::Json::object();
    bool up = true;
    // Without a probe the answer is 200 with an empty object. With one, the loop runs on past a
    // part that is down, so the body names each part while a single failure makes the status 503.
    if (healthProbe_)
        for (const PartHealth& part : healthProbe_()) {
            parts[part.part] = part.up ? "up" : "down";
            up = up && part.up;
        }
    return {up ? 200 : 503, parts.dump()};
}

HttpResponse Api::Route(const HttpRequest& request) {
    if (request.method == "GET" && request.path == "/healthcheck") return Health();
    // The games' frequent "are you there" asks for nothing behind the node, so it costs the database nothing.
    if (request.method == "GET" && request.path == AlivePath) return {200, "{}"};
    // A path missing from this list is held to the server key instead, so a new session call must
    // be added both here and in WithSession. The rfind from position 0 tests for a prefix.
    bool bySession = request.path == "/v2/account" || request.path == "/v2/account/link/google" ||
                     request.path == "/v2/session/logout" || request.path.rfind(kRpcPrefix, 0) == 0;
    if (!bySession) {
        if (request.path.rfind("/v2/", 0) != 0) return ErrorResponse({Code::NotFound, "Not Found"});
        // The key is checked before the path is known to exist, so an unknown "/v2/" path without
        // the key is answered as unauthenticated, not as not found.
        if (!ServerKeyMatches(request.authorization))
            return ErrorResponse(Unauthenticated("Server key invalid"));
        return WithServerKey(request);
    }
    auto caller = accounts_.Authenticate(BearerToken(request.authorization));
    if (!caller) return ErrorResponse(Unauthenticated("Auth token invalid"));
    // Set from the request, so that server functions receive the address along with the caller.
    caller->clientAddress = request.clientAddress;
    return WithSession(request, *caller);
}

HttpResponse Api::WithServerKey(const HttpRequest& request) {
    HttpResponse refusal;
    if (request.method != "POST") return ErrorResponse({Code::NotFound, "Not Found"});
    if (request.path == "/v2/account/authenticate/device") {
        auto body = ReadBody<records::AuthBody>(request, refusal);
        return body ? Reply(accounts_.AuthenticateDevice(*body, CreateFlag(request), request.clientAddress))
                    : refusal;
    }
    if (request.path == "/v2/account/authenticate/custom") {
        auto body = ReadBody<records::EmailAuthBody>(request, refusal);
        return body ? Reply(accounts_.AuthenticateEmail(*body, CreateFlag(request), request.clientAddress)) : refusal;
    }
    if (request.path == "/v2/account/authenticate/google") {
        auto body = ReadBody<records::GoogleBody>(request, refusal);
        return body ? Reply(accounts_.AuthenticateGoogle(*body, CreateFlag(request))) : refusal;
    }
    if (request.path == "/v2/account/session/refresh") {
        auto body = ReadBody<records::RefreshBody>(request, refusal);
        return body ? Reply(accounts_.Refresh(*body)) : refusal;
    }
    return ErrorResponse({Code::NotFound, "Not Found"});
}

HttpResponse Api::WithSession(const HttpRequest& request, const Caller& caller) {
    // The rest of the path is the function's id, taken without percent-decoding: "/v2/rpc/abc"
    // calls "abc".
    if (request.path.rfind(kRpcPrefix, 0) == 0 && request.method == "POST")
        return CallFunction(request.path.substr(std::string_view(kRpcPrefix).size()), request, caller);
    if (request.path == "/v2/account" && request.method == "GET") return Reply(accounts_.GetAccount(caller));
    if (request.path == "/v2/account/link/google" && request.method == "POST") {
        HttpResponse refusal;
        auto body = ReadBody<records::GoogleBody>(request, refusal);
        if (!body) return refusal;
        auto linked = accounts_.LinkGoogle(caller, *body);
        return linked.Ok() ? Ok("{}") : ErrorResponse(linked.Error());
    }
    if (request.path == "/v2/session/logout" && request.method == "POST") {
        accounts_.Logout(caller);
        return Ok("{}");
    }
    return ErrorResponse({Code::NotFound, "Not Found"});
}

HttpResponse Api::CallFunction(const std::string& id, const HttpRequest& request, const Caller& caller) {
    const ServerFunction* function = functions_.Find(id);
    if (!function) return ErrorResponse({Code::NotFound, "RPC function not found"});
    // The payload travels as one JSON string; an empty body is an empty payload.
    std::string payload;
    if (!engine::Trim(request.body).empty()) {
        // Undoes one layer of JSON: the body "{\"a\":1}", quotes included, hands the function
        // {"a":1}. The payload's own content is left for the function to parse.
        auto body = engine::ReadJsonString(request.body);
        if (!body) return ErrorResponse(Invalid("RPC body must be a JSON string"));
        payload = std::move(*body);
    }
    auto reply = (*function)(caller, payload);
    if (!reply.Ok()) return ErrorResponse(reply.Error());
    return Ok(records::ToJsonText(records::RpcResponse{id, reply.Value()}));
}

std::variant<std::shared_ptr<SocketSession>, HttpResponse> Api::Upgrade(const HttpRequest& request) {
    try {
        return Open(request);
    } catch (const StorageUnavailable& e) {
        return Unavailable(e);
    }
}

std::variant<std::shared_ptr<SocketSession>, HttpResponse> Api::Open(const HttpRequest& request) {
    if (request.path != "/ws") return ErrorResponse({Code::NotFound, "Not Found"});
    // A missing token becomes the empty string and goes through the same check as a wrong one.
    auto caller = accounts_.Authenticate(QueryValue(request.query, "token").value_or(""));
    if (!caller) return ErrorResponse(Unauthenticated("Auth token invalid"));
    // The socket speaks JSON, also when the address names no format.
    if (auto format = QueryValue(request.query, "format"); format && *format != "json")
        return ErrorResponse(Invalid("Only format=json is supported"));
    std::shared_ptr<SocketSession> inner = socketHook_ ? socketHook_(*caller) : nullptr;
    return std::make_shared<PresenceSession>(std::move(inner), *caller, presence_, clock_);
}

}  // namespace server
