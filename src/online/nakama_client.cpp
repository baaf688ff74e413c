/*
 * Sends HTTP requests to the game server and tracks two separate facts: whether a session token is
 * held and whether the server answers. A server function passes from Rpc through SendRpc to
 * Request, and its reply comes back through FinishRpc, which updates both facts before the caller
 * sees a result. Keep adopts a session and gives it a new number, and replies are matched to that
 * number so that a late one cannot disturb a newer session. The refresh token lives in the
 * key-value store, apart from the session token held in memory.
 */
#include "online/nakama_client.h"

#include <algorithm>

#include "engine/json.h"
#include "engine/log.h"
#include "records/json_io.h"

// Every co_await here waits on a named awaiter: GCC 12 destroys temporaries of the awaited expression
// twice when the routine suspends inside it.

namespace online {

using engine::net::HttpReply;
using records::FromJsonText;
using records::ToJsonText;

namespace {

// A server function's payload travels as a JSON string holding the payload's JSON text.
std::string QuotedPayload(const std::string& payload) {
    // The payload must already be JSON text, since only quotes and backslashes are escaped here.
    // For example, {"a":1} travels as "{\"a\":1}".
    std::string body = "\"";
    for (char c : payload) {
        if (c == '\\' || c == '"') body += '\\';
        body += c;
    }
    return body + "\"";
}

}  // namespace

// The save and the store are held by reference, so both must outlive the client. The config
// parameter is moved from, which is why the body reads the member through this->.
NakamaClient::NakamaClient(const progression::SaveData& save, engine::KeyValueStore& store,
                           ServerConfig config)
    : save(save), store(store), config(std::move(config)) {
    // Offline by choice: the server counts as unreachable from the first frame.
    if (this->config.Offline) unreachable = true;
    // A certificate file that cannot be added is only logged; construction goes on without it.
    if (!this->config.CaFile.empty()) {
        std::string error;
        if (!engine::net::MainNetwork().AddCaFile(this->config.CaFile, error)) engine::Log::Warn(error);
    }
}

bool NakamaClient::SignedIn() const {
    return !store.GetString(RefreshKey).empty();
}

std::string NakamaClient::Status() const {
    if (Online()) return save.playerName.empty() ? "Online" : "Online as " + save.playerName;
    // SignedIn reads the store, not the token, so this text also shows when the token is gone but
    // a refresh token remains.
    if (unreachable && SignedIn()) return ReconnectingStatus;
    return status;
}

const std::string& NakamaClient::Token() const {
    // A static empty string gives the returned reference something to point at when no token is
    // held.
    static const std::string none;
    return token ? *token : none;
}

void NakamaClient::BackOff() {
    // Starting from 2, the waits run 4, 8, 16 and then 30, because 32 is cut to the longest wait.
    retryWait = std::min(retryWait * 2, LongestRetrySeconds);
}

// ---- transport ----

engine::net::HttpAwaiter NakamaClient::Request(const std::string& method, const std::string& path,
                                               std::string body, const std::string& authorization,
                                               double timeout) {
    if (config.Offline) {
        // An awaiter that is ready at once with status 0 lets callers handle chosen offline play
        // like a server that gave no answer.
        auto reply = std::make_shared<std::optional<HttpReply>>(HttpReply{0, "", "playing offline"});
        return engine::net::HttpAwaiter{{[] { return true; }}, reply};
    }
    engine::net::HttpRequest request;
    request.method = method;
    request.url = config.BaseUrl() + path;
    if (method == "POST") request.headers.emplace_back("Content-Type", "application/json");
    request.headers.emplace_back("Authorization", authorization);
    request.body = std::move(body);
    request.timeoutSeconds = timeout;
    return engine::net::Fetch(std::move(request));
}

engine::net::HttpAwaiter NakamaClient::Refresh(const std::string& refreshToken) {
    return Request("POST", "/v2/account/session/refresh", ToJsonText(records::RefreshBody{refreshToken}),
                   config.Basic());
}

engine::net::HttpAwaiter NakamaClient::Logout(const std::string& sessionToken,
                                              const std::string& refreshToken) {
    return Request("POST", "/v2/session/logout",
                   engine::DumpJson({{"token", sessionToken}, {"refresh_token", refreshToken}}),
                   "Bearer " + sessionToken);
}

std::string NakamaClient::ErrorText(const HttpReply& reply) {
    if (auto error = FromJsonText<records::RpcError>(reply.body)) {
        if (!error->message.empty()) return error->message;
        if (!error->error.empty()) return error->error;
    }
    return reply.error;
}

std::string NakamaClient::RefusalOf(const HttpReply& reply) {
    auto error = FromJsonText<records::RpcError>(reply.body);
    if (!error) return "";
    // A refusal field that is present wins even when empty; the message is searched only when the
    // field is absent.
    if (error->refusal) return *error->refusal;
    // A server from before the refusal field named its refusal at the head of the message alone.
    for (std::string_view known : {records::RefusalProgressBehind, records::RefusalCodeSent})
        if (error->message == known || error->message.starts_with(std::string(known) + ":")) return std::string(known);
    return "";
}

// ---- server functions ----

NakamaClient::RpcAwaiter NakamaClient::Rpc(const std::string& id, const std::string& payloadJson) {
    // With an immediate result the awaiter never suspends, so its empty HTTP part is never
    // touched.
    if (!Online()) return RpcAwaiter{this, RpcResult{false, Status()}, {}, {}};
    return SendRpc(id, payloadJson);
}

NakamaClient::RpcAwaiter NakamaClient::SendRpc(const std::string& id, const std::string& payloadJson) {
    if (!token) return RpcAwaiter{this, RpcResult{false, Status()}, {}, {}};
    return RpcAwaiter{
        this, std::nullopt,
        Request("POST", "/v2/rpc/" + id, QuotedPayload(payloadJson), "Bearer " + *token, RpcTimeout),
        sessionNumber};
}

RpcResult NakamaClient::FinishRpc(const HttpReply& reply, std::uint64_t sentIn) {
    // If a call leaves in session 3 and Keep has since made it 4, its reply still reaches the
    // caller but changes neither the token nor the reach.
    const bool thisSession = token && sessionNumber == sentIn;
    // A server busy with one function still answers with its reason; no answer, or a gateway's bare
    // error page, means the server is out of reach.
    const bool silent =
        reply.status == 0 || (reply.status >= 500 && !FromJsonText<records::RpcError>(reply.body));
    if (thisSession && silent) {
        LostServer(ErrorText(reply));
        return {false, ReconnectingStatus};
    }
    if (reply.Ok()) {
        if (thisSession) FoundServer();
        auto answer = FromJsonText<records::RpcResponse>(reply.body);
        return {true, answer && !answer->payload.empty() ? answer->payload : "{}"};
    }
    // The session ran out: one background refresh, however many calls were refused meanwhile. A refusal
    // of a session already given up (signed out, deleted, replaced) changes nothing.
    if (reply.status == 401 && thisSession) {
        // Dropping the token first makes thisSession false for the other calls refused in this
        // session, so SessionExpired runs once for them all.
        token.reset();
        status = "Reconnecting...";
        if (SessionExpired) SessionExpired();
    }
    return {false, ErrorText(reply), RefusalOf(reply)};
}

engine::Routine NakamaClient::RpcRoutine(std::string id, std::string payload, TextFn onOk, TextFn onFail) {
    // The id and payload are the routine's own copies, so they stay valid while it is suspended.
    auto call = Rpc(id, payload);
    RpcResult result = co_await call;
    if (result.ok && onOk) onOk(result.text);
    if (!result.ok && onFail) onFail(result.text);
}

void NakamaClient::CallRpc(const std::string& id, const std::string& payloadJson, TextFn onOk,
                           TextFn onFail) {
    routines.Start(RpcRoutine(id, payloadJson, std::move(onOk), std::move(onFail)), "rpc");
}

void NakamaClient::StoreSeason(const std::string& payload) {
    if (auto season = FromJsonText<records::SeasonInfo>(payload)) Season = *season;
}

// ---- reach ----

void NakamaClient::LostServer(const std::string& cause) {
    engine::Log::Warn("the game server did not answer: " + cause);
    // Further misses stop here, which keeps the wait grown by BackOff and reports the loss only on
    // the change.
    if (unreachable) return;
    unreachable = true;
    retryWait = FirstRetrySeconds;
    if (ReachChanged) ReachChanged(false);
}

void NakamaClient::FoundServer() {
    retryWait = FirstRetrySeconds;
    if (!unreachable) return;
    unreachable = false;
    if (ReachChanged) ReachChanged(true);
}

engine::Routine NakamaClient::Probe() {
    const std::uint64_t sentIn = sessionNumber;
    auto request = Request("GET", AlivePath, "", "", RpcTimeout);
    HttpReply reply = co_await request;
    // The answer is ignored if the session ended or was replaced during the wait.
    if (!token || sessionNumber != sentIn) co_return;
    // Any status below 500 proves the server is there, even a 404. Unlike in FinishRpc, a 5xx
    // counts as lost even with a readable error record.
    if (reply.status == 0 || reply.status >= 500)
        LostServer(ErrorText(reply));
    else
        FoundServer();
}

// ---- the session ----

void NakamaClient::Keep(const std::optional<records::Session>& session) {
    // The stored refresh token stays, so the player still counts as signed in.
    if (!session || session->token.empty()) {
        token.reset();
        return;
    }
    token = session->token;
    ++sessionNumber;
    // A session without a refresh token leaves the stored one in place.
    if (!session->refresh_token.empty()) {
        store.SetString(RefreshKey, session->refresh_token);
        store.Flush();
    }
    // The server answers again: a sign-out it did not hear of ends its session now.
    const std::string pending = store.GetString(LogoutKey);
    if (!pending.empty()) {
        // The key is cleared before the routine starts, so another Keep meanwhile does not start a
        // second one; EndSession puts it back if no answer comes.
        store.DeleteKey(LogoutKey);
        store.Flush();
        routines.Start(EndSession(pending), "end old session");
    }
}

void NakamaClient::ForgetSignIn() {
    // A sign-out pending under LogoutKey is left alone, so it can still be finished at a later
    // connect.
    token.reset();
    Season.reset();
    ForgetRefreshToken();
}

std::string NakamaClient::RefreshToken() const {
    return store.GetString(RefreshKey);
}

void NakamaClient::ForgetRefreshToken() {
    store.DeleteKey(RefreshKey);
    store.Flush();
}

void NakamaClient::EndAtNextConnect(const std::string& refreshToken) {
    if (!refreshToken.empty()) store.SetString(LogoutKey, refreshToken);
}

engine::Routine NakamaClient::EndSession(std::string refreshToken) {
    // Logout needs a session token, so the old refresh token is first exchanged for one. The
    // result never goes through Keep, which leaves the player's current session untouched.
    auto refresh = Refresh(refreshToken);
    HttpReply reply = co_await refresh;
    if (NoAnswer(reply.status)) {
        // Still out of reach: tried again at the next connect, unless a newer sign-out took its place.
        if (store.GetString(LogoutKey).empty()) store.SetString(LogoutKey, refreshToken);
        store.Flush();
        co_return;
    }
    auto session = reply.Ok() ? FromJsonText<records::Session>(reply.body) : std::nullopt;
    if (!session || session->token.empty()) co_return;  // already ended there
    auto logout = Logout(session->token, session->refresh_token);
    HttpReply ended = co_await logout;
    if (!ended.Ok()) engine::Log::Warn("Ending an old session failed: " + ErrorText(ended));
}

}  // namespace online
