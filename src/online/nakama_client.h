#pragma once
// The call layer: speaks the game server's HTTP API (Nakama's wire format) and holds the session and
// what the game knows of the server's reach. Everything runs on the main thread: each request is one
// routine on the engine's scheduler, polled by the frame loop, and every callback runs on the main thread.
//
// For the parts built on it (sign-in, sync, boards, friends, the Market, matches):
//   - `RpcRoutine(id, payloadJson, onOk, onFail)` is a server function as a routine for the caller to
//     start in its own routine group, so that an answer never reaches a part that is gone;
//     `CallRoutine<Record>` (include "online/nakama_call.h") reads the reply as a record (a default
//     record when the reply cannot be read). `CallRpc` runs one in the client's own group.
//   - `Rpc(id, payloadJson)` is the same inside a routine: `RpcResult r = co_await client.Rpc(...)`.
//   - Failures arrive as one short English message, ready for a toast (`ErrorText`).
//   - `Online()` says whether a session is held and the server answers; a call while offline fails at
//     once with `Status()`.
//   - `Token()` is the session token for the realtime socket; `Config().SocketUrl()` its address.
// Reconnecting is its owner's (online/connection.h): the client reports when the server stops or starts
// answering (`ReachChanged`) and when the server refused the session (`SessionExpired`).
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "engine/key_value_store.h"
#include "engine/net/http_client.h"
#include "engine/routine.h"
#include "online/server_config.h"
#include "progression/save_data.h"
#include "records/server_records.h"

namespace online {

// The outcome of a server function: its payload text on success, else the failure message.
struct RpcResult {
    bool ok = false;
    std::string text;
    // The refusal the server named (records::Refusal...), empty for any other failure.
    std::string refusal = {};
};

class NakamaClient {
  public:
    using TextFn = std::function<void(const std::string&)>;

    static constexpr const char* RefreshKey = "bm_refresh_token";
    // The refresh token of a sign-out that could not reach the server: its session is ended there
    // the next time the server answers.
    static constexpr const char* LogoutKey = "bm_logout_pending";
    // The waits of one request: plain calls, and server functions.
    static constexpr double RequestTimeout = 10, RpcTimeout = 8;
    // The server's cheapest address, which touches nothing behind the node: asked whether it is there.
    static constexpr const char* AlivePath = "/alive";
    // While the server does not answer, it is tried again after 2 s, then twice as long each time up to 30 s.
    static constexpr double FirstRetrySeconds = 2, LongestRetrySeconds = 30;

    static constexpr const char* UnreachableStatus = "The game server is not reachable right now";
    // What every screen says while a signed-in game cannot reach the server (the log keeps the cause).
    static constexpr const char* ReconnectingStatus = "Offline: reconnecting...";
    static constexpr const char* UnreachableMessage =
        "The game server is not reachable right now. Check your internet connection and try again";

    // `store` holds the refresh token; `save` names the player in the status; `config` where the server is.
    NakamaClient(const progression::SaveData& save, engine::KeyValueStore& store, ServerConfig config);
    NakamaClient(const NakamaClient&) = delete;
    NakamaClient& operator=(const NakamaClient&) = delete;

    // ---- set by the owner ----
    // The server stopped answering a signed-in game's calls (false; the cause goes to the log), or
    // answered again (true).
    std::function<void(bool reachable)> ReachChanged;
    // The server refused a call of the session held: the token is dropped.
    std::function<void()> SessionExpired;

    // Last season figures from the server; none until the first `season_info` answer.
    std::optional<records::SeasonInfo> Season;

    // ---- state ----
    // A session token is held and the server answers.
    bool Online() const { return token.has_value() && !unreachable; }
    // A refresh token is stored: the player is signed in, online or not.
    bool SignedIn() const;
    // "Online as " + name while online ("Online" before a name is chosen), "Offline: reconnecting..."
    // while a signed-in game cannot reach the server, else why not.
    std::string Status() const;
    // The last attempt could not reach the server.
    bool Unreachable() const { return unreachable; }
    // A connect or sign-in sequence is running.
    bool Connecting() const { return connecting; }
    const std::string& Token() const;
    const ServerConfig& Config() const { return config; }
    // How long the check-in waits before the next try while the server is missed.
    double RetryWait() const { return retryWait; }

    // ---- set by the connect and sign-in sequences ----
    void SetStatus(std::string text) { status = std::move(text); }
    void SetConnecting(bool running) { connecting = running; }
    void SetUnreachable(bool missed) { unreachable = missed; }
    // One more try missed the server: the next waits twice as long, up to the longest wait.
    void BackOff();
    // One ask of the server's alive address; no answer is a lost server, as for any call.
    engine::Routine Probe();

    // ---- transport ----
    // A request to the server, awaited by a routine.
    engine::net::HttpAwaiter Request(const std::string& method, const std::string& path, std::string body,
                                     const std::string& authorization, double timeout = RequestTimeout);
    // The session endpoints, awaited: a new session for a refresh token, and the end of a session.
    engine::net::HttpAwaiter Refresh(const std::string& refreshToken);
    engine::net::HttpAwaiter Logout(const std::string& sessionToken, const std::string& refreshToken);

    // ---- server functions ----
    // onOk gets the payload ("{}" when it sent none), onFail the message.
    engine::Routine RpcRoutine(std::string id, std::string payload, TextFn onOk, TextFn onFail);
    // The same with the reply read as `Record`; defined in "online/nakama_call.h" (it needs the JSON
    // parser, which this header keeps out).
    template <typename Record>
    engine::Routine CallRoutine(std::string id, std::string payload, std::function<void(Record)> onOk,
                                TextFn onFail);
    // RpcRoutine run in the client's own routine group.
    void CallRpc(const std::string& id, const std::string& payloadJson, TextFn onOk, TextFn onFail);
    // A server function for routines: `RpcResult r = co_await Rpc(id, payload)`.
    struct RpcAwaiter;
    RpcAwaiter Rpc(const std::string& id, const std::string& payloadJson);
    // The same without the check that the server answers: the retry sends it while the server is missed.
    RpcAwaiter SendRpc(const std::string& id, const std::string& payloadJson);

    // No answer came, or the server failed: the request says nothing of the account.
    static bool NoAnswer(long status) { return status == 0 || status >= 500; }
    // The failure message of a finished request: the error record's message, else its error, else the
    // transport's own description.
    static std::string ErrorText(const engine::net::HttpReply& reply);
    // The refusal a failed request's error record names (records::Refusal...), empty for any other answer.
    static std::string RefusalOf(const engine::net::HttpReply& reply);
    // A `season_info` payload: one that cannot be read keeps the last figures.
    void StoreSeason(const std::string& payload);

    // ---- the session ----
    // Adopts a session (none: drop the token); a refresh token in it is stored and flushed at once.
    void Keep(const std::optional<records::Session>& session);
    // Drops the session, the season figures and the stored sign-in.
    void ForgetSignIn();
    // The stored sign-in's refresh token (empty: none), and dropping it when the server refused it.
    std::string RefreshToken() const;
    void ForgetRefreshToken();
    // A sign-out the server could not hear of: that refresh token's session ends there at the next connect.
    void EndAtNextConnect(const std::string& refreshToken);

  private:
    // `sentIn` is the number of the session the call went out in.
    RpcResult FinishRpc(const engine::net::HttpReply& reply, std::uint64_t sentIn);
    // The server did not answer a signed-in game; the raw cause goes to the log only.
    void LostServer(const std::string& cause);
    void FoundServer();
    engine::Routine EndSession(std::string refreshToken);

    const progression::SaveData& save;
    engine::KeyValueStore& store;
    ServerConfig config;
    std::optional<std::string> token;
    // Counts the sessions kept. A refresh can hand back the very token it replaced (same session, same
    // second), so a refusal is matched to its session by number, not by the token's text.
    std::uint64_t sessionNumber = 0;
    std::string status = "Offline";
    bool connecting = false;
    bool unreachable = false;
    double retryWait = FirstRetrySeconds;
    // Last: its routines stop before any member they use goes.
    engine::RoutineGroup routines;
};

// Awaits a server function: ends at once with the offline status when no session is held.
struct NakamaClient::RpcAwaiter {
    NakamaClient* client;
    std::optional<RpcResult> immediate;
    engine::net::HttpAwaiter http;
    std::uint64_t sentIn = 0;
    bool await_ready() { return immediate.has_value() || http.await_ready(); }
    void await_suspend(std::coroutine_handle<engine::Routine::promise_type> h) { http.await_suspend(h); }
    RpcResult await_resume() {
        return immediate ? *immediate : client->FinishRpc(http.await_resume(), sentIn);
    }
};

}  // namespace online
