/*
 * Keeps the player signed in to the game server and settles the progress on this device with the
 * account's copy. Connecting or signing in trades a credential for a session, which Keep stores
 * under a new session number. Server functions then go out through Rpc and return through
 * FinishRpc, which also judges whether the server is in reach. The routines share the flags
 * connecting, unreachable, syncing and pulling, which keep them out of each other's way. SyncLoop
 * uploads the save, PullCloud fetches the account's, and Settle weighs the two against the copy
 * last agreed with the server.
 */
#include "online/nakama_service.h"

#include <algorithm>

#include "engine/clock.h"
#include "engine/device.h"
#include "engine/log.h"
#include "engine/text.h"
#include "engine/utf8.h"
#include "online/google_sign_in.h"
#include "progression/market_assets.h"
#include "records/json_io.h"

// Every co_await here waits on a named awaiter: GCC 12 destroys temporaries of the awaited expression
// twice when the routine suspends inside it.

#ifndef BRAKMOOR_APP_VERSION
#define BRAKMOOR_APP_VERSION "0.1"
#endif

namespace online {

using engine::net::HttpReply;
using records::FromJsonText;
using records::ToJsonText;

namespace {

constexpr const char* SignInFailed = "Sign-in failed, please try again";
constexpr const char* PleaseWait = "Please wait, connecting...";

// A 5xx counts the same as no answer: after a 503 the stored sign-in stays for a later try, while
// a 401 is a real refusal. Offline requests end with status 0 and so take this path too.
bool NoAnswer(long status) {
    return status == 0 || status >= 500;
}

// The text an answer gives its caller: the body of a success, else the failure message.
std::string AnswerText(const HttpReply& reply) {
    return reply.Ok() ? reply.body : NakamaService::ErrorText(reply);
}

// A server function's payload travels as a JSON string holding the payload's JSON text.
std::string QuotedPayload(const std::string& payload) {
    std::string body = "\"";
    for (char c : payload) {
        // The payload is JSON text itself, so its quotes and backslashes must survive being
        // wrapped once more: {"a":1} goes out as "{\"a\":1}".
        if (c == '\\' || c == '"') body += '\\';
        body += c;
    }
    return body + "\"";
}

std::optional<std::string> CloudText(const RpcResult& answer) {
    // A failed call, an unreadable envelope and an envelope with empty data all give nullopt, so
    // callers treat each of them as having no cloud copy to work with.
    if (!answer.ok) return std::nullopt;
    auto envelope = FromJsonText<records::SaveEnvelope>(answer.text);
    if (!envelope || envelope->data.empty()) return std::nullopt;
    return envelope->data;
}

}  // namespace

NakamaService::NakamaService(progression::SaveData& save, engine::KeyValueStore& store, ServerConfig config)
    : Save(save), store(store), config(std::move(config)), copies(store) {
    // Offline by choice: the server counts as unreachable from the first frame.
    if (this->config.Offline) unreachable = true;
    // The parameter has been moved into the member of the same name and hides it here, hence
    // this->config. A CA file that cannot be added is only logged; construction goes on.
    if (!this->config.CaFile.empty()) {
        std::string error;
        if (!engine::net::MainNetwork().AddCaFile(this->config.CaFile, error)) engine::Log::Warn(error);
    }
}

NakamaService::~NakamaService() {
    // The routines hold a raw pointer to this object, so they must be stopped before its members
    // go away.
    for (auto& routine : routines) routine.Stop();
    checkIn.Stop();
}

bool NakamaService::SignedIn() const {
    // Signed in means that a refresh token is stored, not that a session is live: it holds right
    // after a start and while the server is out of reach, and that is what allows a later
    // reconnect.
    return !store.GetString(RefreshKey).empty();
}

std::string NakamaService::Status() const {
    if (Online()) return Save.playerName.empty() ? "Online" : "Online as " + Save.playerName;
    // Being out of reach outranks the stored status text, but only for a signed-in player;
    // otherwise the last text set by a sign-in, sign-out or refusal shows.
    if (unreachable && SignedIn()) return ReconnectingStatus;
    return status;
}

const std::string& NakamaService::Token() const {
    // The function returns a reference, so the empty answer needs an object that outlives the
    // call.
    static const std::string none;
    return token ? *token : none;
}

void NakamaService::Update() {
    GoogleSignIn::Pump();
}

void NakamaService::OnForeground() {
    if (!Online()) return;
    CallRpc("season_info", "{}", [this](const std::string& payload) { StoreSeason(payload); }, {});
}

void NakamaService::Start(engine::Routine routine, const char* name) {
    // Finished handles are dropped on each start, so the list does not grow with every request.
    // Those still running stay in it for the destructor to stop.
    std::erase_if(routines, [](const engine::RoutineHandle& handle) { return !handle.Running(); });
    routines.push_back(engine::Routines().Start(std::move(routine), name));
}

// ---- transport ----

engine::net::HttpAwaiter NakamaService::Request(const std::string& method, const std::string& path,
                                                std::string body, const std::string& authorization,
                                                double timeout) {
    if (config.Offline) {
        // The awaiter is ready from the start and already holds a reply with status 0, so callers
        // run their usual no-answer branch without any network traffic.
        auto reply = std::make_shared<std::optional<HttpReply>>(HttpReply{0, "", "playing offline"});
        return engine::net::HttpAwaiter{{[] { return true; }}, reply};
    }
    engine::net::HttpRequest request;
    request.method = method;
    request.url = config.BaseUrl() + path;
    if (method == "POST") request.headers.emplace_back("Content-Type", "application/json");
    // Callers pass the complete header value: config.Basic() where an account is authenticated or
    // a session refreshed, "Bearer " plus a token where a session already exists.
    request.headers.emplace_back("Authorization", authorization);
    request.body = std::move(body);
    request.timeoutSeconds = timeout;
    return engine::net::Fetch(std::move(request));
}

void NakamaService::Get(const std::string& path, const std::string& authorization, HttpDoneFn done) {
    // The lambda captures nothing and takes everything by value as parameters. Parameters are
    // copied into the coroutine's frame, whereas captures would live in the lambda object, which
    // is gone once this statement ends and before the reply arrives.
    Start([](NakamaService* self, std::string path, std::string authorization, HttpDoneFn done) -> engine::Routine {
        auto request = self->Request("GET", path, "", authorization);
        HttpReply reply = co_await request;
        if (done) done(reply.status, AnswerText(reply));
    }(this, path, authorization, std::move(done)), "get");
}

void NakamaService::Post(const std::string& path, const std::string& json, const std::string& authorization,
                         HttpDoneFn done) {
    Start([](NakamaService* self, std::string path, std::string json, std::string authorization,
             HttpDoneFn done) -> engine::Routine {
        auto request = self->Request("POST", path, json, authorization);
        HttpReply reply = co_await request;
        if (done) done(reply.status, AnswerText(reply));
    }(this, path, json, authorization, std::move(done)), "post");
}

std::string NakamaService::ErrorText(const HttpReply& reply) {
    // The server's own message comes first, then its error field, and last the transport's text,
    // which covers a body that is not the expected JSON, such as an HTML error page.
    if (auto error = FromJsonText<records::RpcError>(reply.body)) {
        if (!error->message.empty()) return error->message;
        if (!error->error.empty()) return error->error;
    }
    return reply.error;
}

NakamaService::RpcAwaiter NakamaService::Rpc(const std::string& id, const std::string& payloadJson) {
    // While not online, nothing is sent: the awaiter already carries a failure whose text is the
    // current status, so the caller needs no separate check before calling.
    if (!Online()) return RpcAwaiter{this, RpcResult{false, Status()}, {}, {}};
    return SendRpc(id, payloadJson);
}

NakamaService::RpcAwaiter NakamaService::SendRpc(const std::string& id, const std::string& payloadJson) {
    // Asks for a token but not for Online(), which lets Retry test a server that currently counts
    // as unreachable. Other callers go through Rpc.
    if (!token) return RpcAwaiter{this, RpcResult{false, Status()}, {}, {}};
    // The session number at the time of sending travels with the request, so that FinishRpc can
    // tell an answer to this session from one to an earlier session.
    return RpcAwaiter{this, std::nullopt,
                      Request("POST", "/v2/rpc/" + id, QuotedPayload(payloadJson), "Bearer " + *token, RpcTimeout),
                      sessionNumber};
}

RpcResult NakamaService::FinishRpc(const HttpReply& reply, std::uint64_t sentIn) {
    // An answer that arrives after a sign-out or a new sign-in must not change the state of the
    // present session; its result still goes back to whoever asked.
    const bool thisSession = token && sessionNumber == sentIn;
    // A server busy with one function still answers with its reason; no answer, or a gateway's bare
    // error page, means the server is out of reach.
    const bool silent = reply.status == 0 || (reply.status >= 500 && !FromJsonText<records::RpcError>(reply.body));
    if (thisSession && silent) {
        // For example, a 503 whose body reads as an RpcError is an ordinary failure, while a 502
        // with an HTML page lands here and marks the server as lost.
        LostServer(ErrorText(reply));
        return {false, ReconnectingStatus};
    }
    if (reply.Ok()) {
        if (thisSession) FoundServer();
        auto answer = FromJsonText<records::RpcResponse>(reply.body);
        // A success without a readable payload becomes an empty JSON object, so callers can parse
        // the text in any case.
        return {true, answer && !answer->payload.empty() ? answer->payload : "{}"};
    }
    // The session ran out: one background refresh, however many calls were refused meanwhile. A refusal
    // of a session already given up (signed out, deleted, replaced) changes nothing.
    if (reply.status == 401 && token && sessionNumber == sentIn) {
        // Clearing the token is what keeps it to one refresh: if three calls come back with 401,
        // the first resets it and the other two find no token and skip this block.
        token.reset();
        status = "Reconnecting...";
        if (SignedIn() && !connecting) Connect();
    }
    // The refusal code is passed on apart from the display text, because SyncLoop must recognise a
    // progress-behind refusal by code and not by wording.
    auto error = FromJsonText<records::RpcError>(reply.body);
    return {false, ErrorText(reply), error ? error->refusal.value_or("") : ""};
}

engine::Routine NakamaService::RpcRoutine(std::string id, std::string payload, TextFn onOk, TextFn onFail) {
    auto call = Rpc(id, payload);
    RpcResult result = co_await call;
    // Either callback may be empty. A call refused for not being online ends in onFail as well,
    // through the same path as a failed request.
    if (result.ok && onOk) onOk(result.text);
    if (!result.ok && onFail) onFail(result.text);
}

void NakamaService::CallRpc(const std::string& id, const std::string& payloadJson, TextFn onOk, TextFn onFail) {
    Start(RpcRoutine(id, payloadJson, std::move(onOk), std::move(onFail)), "rpc");
}

void NakamaService::Keep(const std::optional<records::Session>& session) {
    if (!session || session->token.empty()) {
        token.reset();
        return;
    }
    token = session->token;
    // Answers to requests sent under the previous token now carry an older number, and FinishRpc
    // and Probe leave the connection state alone for them.
    ++sessionNumber;
    if (!session->refresh_token.empty()) {
        // The refresh token is replaced only when the server sent one; otherwise the stored one
        // stays in use. Flushing at once keeps it across a sudden end of the program.
        store.SetString(RefreshKey, session->refresh_token);
        store.Flush();
    }
    // The server answers again: a sign-out it did not hear of ends its session now.
    const std::string pending = store.GetString(LogoutKey);
    if (!pending.empty()) {
        // The key is removed before the routine starts, so a second Keep does not start the same
        // work twice. EndSession puts it back if the server cannot be reached.
        store.DeleteKey(LogoutKey);
        store.Flush();
        Start(EndSession(pending), "end old session");
    }
}

void NakamaService::ForgetSignIn() {
    token.reset();
    Season.reset();
    store.DeleteKey(RefreshKey);
    store.Flush();
}

// ---- connect ----

void NakamaService::Connect(DoneFn done) {
    // A second caller is turned away at once with false; it does not wait for the result of the
    // attempt already running.
    if (connecting) {
        if (done) done(false);
        return;
    }
    if (!SignedIn()) {
        status = "Not signed in";
        if (done) done(false);
        return;
    }
    Start(ConnectSequence(std::move(done)), "connect");
}

engine::Routine NakamaService::ConnectSequence(DoneFn done) {
    // Set for the whole exchange: Connect, SignIn and the e-mail calls turn callers away
    // meanwhile, and a 401 to some other call does not start a second refresh.
    connecting = true;
    token.reset();
    status = "Connecting to the game server...";
    // Remembered before the flag is cleared, so that OnlineChanged(true) is reported only when the
    // server had been counted as unreachable, not after each ordinary connect.
    const bool wasUnreachable = unreachable;
    unreachable = false;

    auto refresh = Request("POST", "/v2/account/session/refresh",
                           ToJsonText(records::RefreshBody{store.GetString(RefreshKey)}), config.Basic());
    HttpReply reply = co_await refresh;
    auto session = reply.Ok() ? FromJsonText<records::Session>(reply.body) : std::nullopt;
    if (session && !session->token.empty()) {
        Keep(session);
    } else if (NoAnswer(reply.status) || reply.Ok()) {
        // A success the game cannot read is no server of ours answering: the sign-in stays for later.
        status = UnreachableStatus;
        unreachable = true;
    } else {
        // Reached when the server did answer and refused the token. With the key gone SignedIn()
        // turns false, so the check-in loop stops retrying and the player has to sign in.
        store.DeleteKey(RefreshKey);
        store.Flush();
        status = "Please sign in again";
    }
    // Cleared before AfterConnect, because its calls may themselves meet a 401, and FinishRpc
    // starts a new Connect only while this flag is off.
    connecting = false;
    if (Online()) {
        engine::Routine after = AfterConnect();
        co_await after;
        if (wasUnreachable && Online() && OnlineChanged) OnlineChanged(true);
    } else if (unreachable && !config.Offline) {
        StartCheckIn();  // tried again on its own, with back-off
    }
    // Online() is read again here: the server may have been lost during AfterConnect, and then the
    // caller gets false although the refresh itself succeeded.
    if (done) done(Online());
}

engine::Routine NakamaService::AfterConnect() {
    auto seasonCall = Rpc("season_info", "{}");
    RpcResult season = co_await seasonCall;
    if (season.ok) StoreSeason(season.text);
    engine::Routine pull = PullCloud();
    // The profile is built only after the pull has finished, since settling can overwrite the save
    // from which BuildProfile takes its name and e-mail.
    co_await pull;
    auto profileCall = Rpc("register_profile", ToJsonText(BuildProfile()));
    RpcResult profile = co_await profileCall;
    if (profile.ok)
        ProfileSent(profile.text, {});
    else
        engine::Log::Warn("register_profile failed: " + profile.text);
    StartCheckIn();
}

void NakamaService::StartCheckIn() {
    // At most one loop runs. Retry executes inside that loop, so the calls to this method further
    // down its path find it running and do nothing.
    if (!checkIn.Running()) checkIn = engine::Routines().Start(CheckInLoop(), "check-in");
}

engine::Routine NakamaService::CheckInLoop() {
    double sinceSeason = 0;
    for (;;) {
        // Two rhythms share one loop: growing waits while a signed-in player has no server, and a
        // fixed probe interval otherwise. A change during the wait takes effect only after it,
        // which is why the condition is tested again below.
        const bool retrying = unreachable && SignedIn();
        co_await engine::Seconds(retrying ? retryWait : ProbeSeconds, engine::TimeBase::Real);
        if (unreachable && SignedIn()) {
            // Doubled before the attempt, so failures in a row wait 1, 2, 4 and more times
            // FirstRetrySeconds up to LongestRetrySeconds. A successful call sets it back in
            // FoundServer.
            retryWait = std::min(retryWait * 2, LongestRetrySeconds);
            engine::Routine retry = Retry();
            co_await retry;
            continue;
        }
        if (!Online()) continue;
        sinceSeason += ProbeSeconds;
        // Probes fill the intervals until CheckInSeconds have added up; then the season call takes
        // the probe's place. It serves as a probe too, because FinishRpc reports the server as
        // lost or found from its answer.
        if (sinceSeason < CheckInSeconds) {
            engine::Routine probe = Probe();
            co_await probe;
            continue;
        }
        sinceSeason = 0;
        auto call = Rpc("season_info", "{}");
        RpcResult season = co_await call;
        if (season.ok) StoreSeason(season.text);
    }
}

engine::Routine NakamaService::Probe() {
    const std::uint64_t sentIn = sessionNumber;
    auto request = Request("GET", AlivePath, "", "", RpcTimeout);
    HttpReply reply = co_await request;
    // The token may have been dropped or replaced while the probe was under way; its answer then
    // says nothing about the session in use now.
    if (!token || sessionNumber != sentIn) co_return;
    // Any answer below 500 proves the server is there, even a 404, so the body is not looked at.
    if (reply.status == 0 || reply.status >= 500)
        LostServer(ErrorText(reply));
    else
        FoundServer();
}

engine::Routine NakamaService::Retry() {
    if (connecting) co_return;
    if (!token) {
        engine::Routine connect = ConnectSequence({});
        co_await connect;
        co_return;
    }
    // A session is still held, so one light call is enough to test it. If it succeeds, FinishRpc
    // calls FoundServer, which clears the flag and uploads what was played meanwhile.
    auto call = SendRpc("season_info", "{}");
    RpcResult season = co_await call;
    if (season.ok) StoreSeason(season.text);
}

void NakamaService::LostServer(const std::string& cause) {
    engine::Log::Warn("the game server did not answer: " + cause);
    // Several calls under way can fail together; only the first changes the state, restarts the
    // back-off and notifies the listener. The others are merely logged.
    if (unreachable) return;
    unreachable = true;
    retryWait = FirstRetrySeconds;
    StartCheckIn();
    if (OnlineChanged) OnlineChanged(false);
}

void NakamaService::FoundServer() {
    // Reset on each success, even when the server was not lost, so the next outage starts with the
    // short wait again.
    retryWait = FirstRetrySeconds;
    if (!unreachable) return;
    unreachable = false;
    // What was played meanwhile goes up now.
    Sync();
    if (OnlineChanged) OnlineChanged(true);
}

void NakamaService::StoreSeason(const std::string& payload) {
    // An answer that cannot be read keeps the last figures.
    if (auto season = FromJsonText<records::SeasonInfo>(payload)) Season = *season;
}

// ---- sign-in ----

void NakamaService::SignIn(DoneFn onOk, TextFn onFail) {
    if (connecting) {
        if (onFail) onFail(PleaseWait);
        return;
    }
    GoogleSignIn::SignIn(
        config,
        [this, onOk, onFail](const std::string& idToken, const std::string&) {
            Start(GoogleSequence(idToken, onOk, onFail), "google sign-in");
        },
        [onFail](const std::string& why) {
            if (onFail) onFail(why);
        });
}

engine::Routine NakamaService::GoogleSequence(std::string idToken, DoneFn onOk, TextFn onFail) {
    std::optional<records::Session> session;
    bool reached = true;
    std::string error;
    const std::string google = ToJsonText(records::GoogleBody{idToken});

    // Stays set beyond this routine's own requests: WithSession clears it on failure and
    // FinishSignIn after the progress is settled, so no reconnect replaces the token in between.
    connecting = true;
    token.reset();
    status = "Signing in...";
    unreachable = false;

    // The order matters: first a Google account that exists, then an older account of this device,
    // last a new one. With create=true here the first step would make an empty account and the
    // device's earlier one would never be linked.
    auto existingCall = Request("POST", "/v2/account/authenticate/google?create=false", google, config.Basic());
    HttpReply existing = co_await existingCall;
    if (existing.Ok())
        session = FromJsonText<records::Session>(existing.body);
    else if (NoAnswer(existing.status))
        reached = false;

    if (!session && reached) {
        // An account made earlier on this machine by its device id is linked, so its progress carries over.
        auto deviceCall = Request("POST", "/v2/account/authenticate/device?create=false",
                                  ToJsonText(records::AuthBody{DeviceId()}), config.Basic());
        HttpReply device = co_await deviceCall;
        auto phone = device.Ok() ? FromJsonText<records::Session>(device.body) : std::nullopt;
        if (phone && !phone->token.empty()) {
            auto accountCall = Request("GET", "/v2/account", "", "Bearer " + phone->token);
            HttpReply account = co_await accountCall;
            std::string shownName, linkedGoogle;
            if (account.status == 200) {
                if (auto reply = FromJsonText<records::AccountReply>(account.body)) {
                    shownName = reply->user.display_name;
                    linkedGoogle = reply->user.google_id;
                }
            }
            // Only a device account that has a display name and no Google identity yet is linked;
            // in other cases the sign-in goes on to create an account.
            if (!shownName.empty() && linkedGoogle.empty()) {
                auto linkCall = Request("POST", "/v2/account/link/google", google, "Bearer " + phone->token);
                HttpReply link = co_await linkCall;
                // Once linked, the device account is the player's account, so its session is used
                // as it is and no new one is created.
                if (link.Ok()) session = phone;
            }
        }
    }

    if (!session && reached) {
        auto createCall = Request("POST", "/v2/account/authenticate/google?create=true", google, config.Basic());
        HttpReply created = co_await createCall;
        if (created.Ok())
            session = FromJsonText<records::Session>(created.body);
        else if (NoAnswer(created.status))
            reached = false;
        else
            error = "Google sign-in: " + ErrorText(created);
    }

    if (session && !session->token.empty()) {
        engine::Routine finish =
            WithSession(*session, "google_email", google, "google", error, onOk, onFail);
        co_await finish;
        co_return;
    }
    connecting = false;
    status = "Not signed in";
    unreachable = !reached;
    // The unreachable message wins over the server's own reason, and the general text fills in
    // when the server gave none or its answer held no session.
    if (onFail) onFail(!reached ? UnreachableMessage : error.empty() ? SignInFailed : error);
}

std::optional<std::string> NakamaService::CleanEmail(std::string_view email, std::string& why) {
    std::string address = engine::ToLowerInvariant(engine::Trim(email));
    why.clear();
    if (address.empty()) {
        why = "Enter your email address";
        return std::nullopt;
    }
    if (engine::SanitizeUtf8(address) != address || !progression::SaveData::IsValidEmail(address) || address.find("..") != std::string::npos) {
        why = "That email address does not look right";
        return std::nullopt;
    }
    // Characters, not bytes: an accented address may use more bytes than characters.
    if (engine::CodePointCount(address) > EmailMaxLength) {
        why = "That email address does not look right";
        return std::nullopt;
    }
    const std::string domain = address.substr(address.rfind('@') + 1);
    if (domain == "gmail.com" || domain == "googlemail.com") {
        why = "For a Gmail address, please use Sign in with Google";
        return std::nullopt;
    }
    return address;
}

std::string NakamaService::Capital(std::string_view text) {
    std::string result(text);
    // Only an ASCII a to z is changed, by the fixed distance of 32 between the cases: "code
    // expired" becomes "Code expired". A first byte of a longer UTF-8 character stays untouched.
    if (!result.empty() && result[0] >= 'a' && result[0] <= 'z') result[0] = static_cast<char>(result[0] - 32);
    return result;
}

void NakamaService::EmailSendCode(const std::string& email, std::function<void()> onSent, TextFn onFail) {
    std::string why;
    auto address = CleanEmail(email, why);
    if (!address) {
        if (onFail) onFail(why);
        return;
    }
    if (connecting) {
        if (onFail) onFail(PleaseWait);
        return;
    }
    // The same endpoint serves both steps: the first variable asks for a code to be sent, the
    // second carries the code. Here only the first is filled, in EmailVerifySequence only the
    // second.
    records::EmailAuthBody body{EmailPrefix + *address, {"send", ""}};
    Post("/v2/account/authenticate/custom?create=true", ToJsonText(body), config.Basic(),
         [this, onSent, onFail](long status, const std::string& text) {
             if (NoAnswer(status)) {
                 unreachable = true;
                 if (onFail) onFail(UnreachableMessage);
             } else if (text == "code_sent") {
                 if (onSent) onSent();
             } else if (onFail) {
                 onFail(text.empty() ? "The code could not be sent, please try again" : Capital(text));
             }
         });
}

void NakamaService::EmailVerify(const std::string& email, const std::string& code, DoneFn onOk, TextFn onFail) {
    std::string why;
    auto address = CleanEmail(email, why);
    if (!address) {
        if (onFail) onFail(why);
        return;
    }
    std::string trimmed = engine::Trim(code);
    if (trimmed.size() != 6) {
        if (onFail) onFail("Enter the 6-digit code from the email");
        return;
    }
    if (connecting) {
        if (onFail) onFail(PleaseWait);
        return;
    }
    Start(EmailVerifySequence(*address, trimmed, std::move(onOk), std::move(onFail)), "email sign-in");
}

engine::Routine NakamaService::EmailVerifySequence(std::string address, std::string code, DoneFn onOk,
                                                   TextFn onFail) {
    connecting = true;
    token.reset();
    status = "Signing in...";
    unreachable = false;

    std::optional<records::Session> session;
    std::string error;
    records::EmailAuthBody body{EmailPrefix + address, {"", code}};
    auto verify = Request("POST", "/v2/account/authenticate/custom?create=true", ToJsonText(body), config.Basic());
    HttpReply reply = co_await verify;
    if (reply.Ok())
        session = FromJsonText<records::Session>(reply.body);
    else if (NoAnswer(reply.status))
        unreachable = true;
    else
        error = Capital(ErrorText(reply));

    if (session && !session->token.empty()) {
        engine::Routine finish = WithSession(*session, "email_profile", "{}", "email", error, onOk, onFail);
        co_await finish;
        co_return;
    }
    status = "Not signed in";
    connecting = false;
    if (onFail) onFail(unreachable ? UnreachableMessage : error.empty() ? SignInFailed : error);
}

engine::Routine NakamaService::WithSession(records::Session session, std::string whoCall, std::string payload,
                                           std::string method, std::string error, DoneFn onOk, TextFn onFail) {
    // Must come first: the following call needs the token that Keep sets.
    Keep(session);
    auto call = Rpc(whoCall, payload);
    RpcResult answer = co_await call;
    std::optional<records::GoogleReply> who;
    if (answer.ok)
        who = FromJsonText<records::GoogleReply>(answer.text);
    else
        error = answer.text;
    if (who) {
        engine::Routine finish = FinishSignIn(who, method, onOk);
        co_await finish;
        co_return;
    }
    // The server accepted the credential but did not say whose account it is. The session just
    // stored is dropped again, or the game would count as signed in without a known player.
    ForgetSignIn();
    connecting = false;
    // E-mail sign-in shows the server's texts with a capital, Google's as they come.
    if (method == "email") error = Capital(error);
    if (onFail) onFail(error.empty() ? SignInFailed : error);
}

engine::Routine NakamaService::FinishSignIn(std::optional<records::GoogleReply> who, std::string method,
                                            DoneFn onOk) {
    auto loadCall = Rpc("load_progress", "{}");
    RpcResult loaded = co_await loadCall;
    std::optional<std::string> cloud = CloudText(loaded);
    if (cloud && !engine::ParseObject(*cloud)) cloud.reset();

    const std::string account = engine::ToLowerInvariant(who->email);
    // Runs while the save still holds the previous owner's data and e-mail. Only when that is put
    // aside may the new account's kept progress come back and its name be written in.
    SetAsideOtherAccount(account);
    BringBackKept(account);
    auto signedInAs = [this, who, method] {
        Save.playerName = who->name;
        Save.email = who->email;
        Save.googleEmail = method == "google" ? who->email : "";
        Save.signInMethod = method;
        Save.onlineEnabled = true;
    };
    // Needed before settling as well as after it: Settle files the agreed copy under Account(),
    // which is read from the e-mail in the save, and may then overwrite the save with fields from
    // the cloud copy.
    signedInAs();
    // A new account starts from the progress on this device; an existing one is settled with it.
    engine::Routine settle = Settle(cloud, true, false);
    co_await settle;
    signedInAs();  // the server's answer names the account, whatever a cloud copy says
    Save.Sanitize();
    Save.Save();

    // From here on a 401 may start a reconnect again. The remaining calls work with a fully
    // settled save.
    connecting = false;
    const bool needsName = Save.playerName.empty();
    if (needsName) {
        auto seasonCall = Rpc("season_info", "{}");
        RpcResult season = co_await seasonCall;
        if (season.ok) StoreSeason(season.text);
    } else {
        engine::Routine after = AfterConnect();
        co_await after;
        Sync();
    }
    // The flag does not mean success here: true tells the caller that the account has no name yet.
    // Profile and upload then wait until ChooseName has got one accepted.
    if (onOk) onOk(needsName);
}

void NakamaService::ChooseName(const std::string& name, DoneFn done) {
    if (!Online()) {
        if (done) done(false);
        return;
    }
    // Set before the call because BuildProfile reads it from the save. It is written to storage
    // only when accepted; a failure or a taken name clears it again.
    Save.playerName = name;
    Start([](NakamaService* self, DoneFn done) -> engine::Routine {
        auto call = self->Rpc("register_profile", ToJsonText(self->BuildProfile()));
        RpcResult answer = co_await call;
        if (!answer.ok) {
            self->Save.playerName.clear();
            if (done) done(false);
            co_return;
        }
        auto reply = FromJsonText<records::ProfileReply>(answer.text);
        if (reply && reply->name_taken) {
            self->Save.playerName.clear();
            if (done) done(false);
            co_return;
        }
        self->Save.Save();
        self->Start(self->AfterConnect(), "after connect");
        self->Sync();
        if (done) done(true);
    }(this, std::move(done)), "choose name");
}

void NakamaService::SignOut(std::function<void()> done) {
    Start(SignOutSequence(std::move(done)), "sign out");
}

engine::Routine NakamaService::SignOutSequence(std::function<void()> done) {
    if (Online()) {
        Sync();
        const engine::FrameTime* time = &engine::Routines().Time();
        const double giveUp = time->RealTime() + SignOutSyncWait;
        // The wait ends when the last upload is done or the time is up, so a slow server cannot
        // hold up the sign-out. What did not get through is kept below.
        auto synced = engine::Until([this, time, giveUp] { return !syncing || time->RealTime() >= giveUp; });
        co_await synced;
    }
    // Both tokens end on the server; one it cannot hear of now ends there at the next connect.
    const std::string refresh = store.GetString(RefreshKey);
    bool ended = false;
    if (Online()) {
        auto logout = Request("POST", "/v2/session/logout",
                              engine::DumpJson({{"token", *token}, {"refresh_token", refresh}}), "Bearer " + *token);
        HttpReply reply = co_await logout;
        // A refusal counts as ended too, since the server heard the request. Only silence or a 5xx
        // leaves the refresh token under LogoutKey for the next connect.
        ended = !NoAnswer(reply.status);
    }
    if (!ended && !refresh.empty()) store.SetString(LogoutKey, refresh);

    // This has to come before the three resets below: it compares the save with the agreed copy
    // and stores both, and afterwards neither is left to compare.
    if (HasUnsyncedProgress()) {
        auto agreed = copies.Agreed();
        copies.SetKept({Account(), Save.ToJsonText(), agreed ? agreed->save : ""});
        engine::Log::Info("Sign-out: progress the server did not get stays on this device for the next sign-in");
    }
    copies.DropAgreed();
    ForgetSignIn();
    Save.ResetKeepingPreferences();
    status = "Signed out";
    if (done) done();
}

engine::Routine NakamaService::EndSession(std::string refreshToken) {
    // Sends its requests directly with tokens of its own, so the session the player is using now,
    // its token and its number are not touched.
    auto refresh = Request("POST", "/v2/account/session/refresh", ToJsonText(records::RefreshBody{refreshToken}),
                           config.Basic());
    HttpReply reply = co_await refresh;
    if (NoAnswer(reply.status)) {
        // Still out of reach: tried again at the next connect, unless a newer sign-out took its place.
        if (store.GetString(LogoutKey).empty()) store.SetString(LogoutKey, refreshToken);
        store.Flush();
        co_return;
    }
    auto session = reply.Ok() ? FromJsonText<records::Session>(reply.body) : std::nullopt;
    if (!session || session->token.empty()) co_return;  // already ended there
    auto logout = Request("POST", "/v2/session/logout",
                          engine::DumpJson({{"token", session->token}, {"refresh_token", session->refresh_token}}),
                          "Bearer " + session->token);
    HttpReply ended = co_await logout;
    if (!ended.Ok()) engine::Log::Warn("Ending an old session failed: " + ErrorText(ended));
}

void NakamaService::DeleteAccount(std::function<void()> onOk, TextFn onFail) {
    CallRpc(
        "delete_account", "{}",
        [this, onOk](const std::string&) {
            // Only a kept copy of the deleted account goes; progress set aside for another account
            // stays for its next sign-in.
            if (auto kept = copies.Kept(); kept && kept->account == Account()) copies.DropKept();
            copies.DropAgreed();
            ForgetSignIn();
            status = "Account deleted";
            if (onOk) onOk();
        },
        std::move(onFail));
}

std::string NakamaService::DeviceId() {
    std::string platform = engine::DeviceId();
    // The platform's id is used only if it is longer than 9 characters and not "n/a"; otherwise an
    // id is made once and stored. It has to stay the same between starts, because an earlier
    // device account is found by it.
    if (!platform.empty() && platform != "n/a" && platform.size() > 9) return platform;
    std::string stored = store.GetString(DeviceIdKey);
    if (!stored.empty()) return stored;
    std::string made = engine::NewGuid();
    store.SetString(DeviceIdKey, made);
    store.Flush();
    return made;
}

// ---- profile and sync ----

records::ProfilePayload NakamaService::BuildProfile() {
    records::ProfilePayload profile;
    profile.name = Save.playerName;
    profile.email = Save.email;
    profile.device_id = DeviceId();
    profile.device_model = engine::DeviceModel();
    profile.device_type = engine::DeviceType();
    profile.os = engine::OperatingSystem();
    profile.platform = engine::PlatformName();
    profile.language = engine::SystemLanguage();
    profile.timezone = TimeZoneId();
    profile.app_version = BRAKMOOR_APP_VERSION;
    profile.country = SimCountry();
    profile.region = RegionCode();
    const engine::Clock& clock = engine::DefaultClock();
    profile.utc_offset_minutes = clock.UtcOffsetMinutes(clock.Now());
    return profile;
}

void NakamaService::UpdateProfile(DoneFn done) {
    if (!Online()) {
        // True here means that the name is not in the way, not that the profile arrived: being
        // offline and a failed call report true as well, and only a taken name gives false.
        if (done) done(true);
        return;
    }
    CallRpc(
        "register_profile", ToJsonText(BuildProfile()),
        [this, done](const std::string& answer) { ProfileSent(answer, done); },
        [done](const std::string& message) {
            engine::Log::Warn("register_profile failed: " + message);
            if (done) done(true);
        });
}

void NakamaService::ProfileSent(const std::string& answer, const DoneFn& done) {
    auto reply = FromJsonText<records::ProfileReply>(answer);
    if (reply && reply->name_taken) {
        if (NameTaken) NameTaken(Save.playerName);
        if (done) done(false);
        return;
    }
    if (done) done(true);
}

void NakamaService::Sync() {
    if (!Online()) return;
    if (syncing) {
        // Any number of calls during a pass leave one mark: five changes while an upload is under
        // way lead to one more pass, which sends the newest save.
        syncAgain = true;
        return;
    }
    Start(SyncLoop(), "sync");
}

engine::Routine NakamaService::SyncLoop() {
    syncing = true;
    // A refusal settles the two copies and sends the settled one; a server that refuses again and
    // again (another device trading meanwhile) is left to the next sync.
    int refusals = 0;
    do {
        syncAgain = false;
        // The exact text sent is held on to, because the player may go on playing during the wait.
        // Recording the save as it is afterwards would mark changes as agreed that the server has
        // not seen.
        const std::string sent = Save.ToJsonText();
        auto saveCall = Rpc("save_progress", ToJsonText(records::SaveEnvelope{sent}));
        RpcResult saved = co_await saveCall;
        const bool behind = !saved.ok && saved.refusal == records::RefusalProgressBehind;
        if (saved.ok) copies.SetAgreed(Account(), sent);
        if (!saved.ok) OnSendFailed("save_progress", saved);
        // Refusals 1 to 3 lead to a pull, from the second on with refusedBefore set; a fourth ends
        // the loop. If another pull is already settling, the loop ends as well instead of starting
        // a second one.
        if (behind && !pulling && ++refusals <= 3) {
            engine::Routine pull = PullCloud(refusals > 1);
            co_await pull;
            syncAgain = syncAgain || HasUnsyncedProgress();
            // In a do-while loop this jumps to the condition at the bottom, so the settled copy is
            // sent again only because syncAgain was set just before.
            continue;
        }
        // Any other failed upload does not stop the pass: as long as the server is in reach, the
        // run is still submitted.
        if (behind || !Online()) break;

        records::RunPayload run{Save.playerName,
                                Save.totalPoints,
                                Save.points,
                                Save.coreSectorsHeld,
                                Save.level,
                                progression::MarketAssets::HoldingsJson(Save)};
        auto submitCall = Rpc("submit_run", ToJsonText(run));
        RpcResult submitted = co_await submitCall;
        if (!submitted.ok) OnSendFailed("submit_run", submitted);
    } while (syncAgain && Online());
    syncing = false;
}

void NakamaService::OnSendFailed(const std::string& what, const RpcResult& failed) {
    if (failed.refusal == records::RefusalProgressBehind) {
        engine::Log::Info(what + " refused: the account's copy moved on; settling both copies");
        return;
    }
    engine::Log::Warn(what + " failed: " + failed.text);
}

bool NakamaService::HasUnsyncedProgress() const {
    auto agreed = copies.Agreed();
    // Without an agreed copy there is nothing to compare with, so any progress at all counts as
    // not sent.
    if (!agreed) return ProgressMerge::HasProgress(Save);
    return !ProgressMerge::SameProgress(progression::SaveData::FromText(agreed->save), Save);
}

std::string NakamaService::Account() const {
    return engine::ToLowerInvariant(Save.email);
}

void NakamaService::SetAsideOtherAccount(const std::string& account) {
    auto agreed = copies.Agreed();
    // Without an agreed copy the progress belongs to no account yet and stays in the save, where
    // the account signing in takes it up.
    if (!agreed || agreed->account == account) return;
    // The sign-in of that account was dropped without a sign-out: what it did not send waits for it.
    if (HasUnsyncedProgress()) copies.SetKept({agreed->account, Save.ToJsonText(), agreed->save});
    copies.DropAgreed();
    Save.ResetKeepingPreferences();
}

void NakamaService::BringBackKept(const std::string& account) {
    auto kept = copies.Kept();
    if (!kept || kept->account != account) return;
    // What was played here after the sign-out started from a new record and goes on top of it.
    progression::SaveData keptSave = progression::SaveData::FromText(kept->save);
    const progression::SaveData joined = ProgressMerge::Merge(Save, progression::SaveData(), keptSave);
    // The agreed copy from the time of the sign-out is restored along with the save, so Settle can
    // again tell what this device changed from what the account gained elsewhere.
    Save.OverwriteFromJson(joined.ToJsonText());
    if (kept->agreed.empty())
        copies.DropAgreed();
    else
        copies.SetAgreed(account, kept->agreed);
    copies.DropKept();
    Save.Save();
}

engine::Routine NakamaService::PullCloud(bool refusedBefore) {
    // Remains set while Settle waits for the player's choice, however long that takes, and keeps
    // SyncLoop from pulling a second time during it.
    pulling = true;
    const int changesBefore = copies.Changes();
    auto call = Rpc("load_progress", "{}");
    RpcResult answer = co_await call;
    if (!answer.ok) engine::Log::Warn("load_progress failed: " + answer.text);
    std::optional<std::string> cloud = CloudText(answer);
    // An upload accepted or a trade confirmed meanwhile is newer than what the answer shows: settling
    // on it would undo that change.
    if (copies.Changes() != changesBefore) cloud.reset();
    // A text that is not a JSON object is left out, so a damaged cloud copy cannot replace the
    // progress on this device.
    if (cloud && engine::ParseObject(*cloud)) {
        engine::Routine settle = Settle(cloud, false, refusedBefore);
        co_await settle;
    }
    pulling = false;
}

engine::Routine NakamaService::Settle(std::optional<std::string> cloudText, bool atSignIn, bool refusedBefore) {
    std::optional<progression::SaveData> cloud;
    if (cloudText) cloud = progression::SaveData::FromText(*cloudText);
    std::optional<progression::SaveData> agreed;
    if (auto copy = copies.Agreed()) agreed = progression::SaveData::FromText(copy->save);

    ProgressChoice choice = ProgressMerge::Decide(Save, agreed ? &*agreed : nullptr, cloud ? &*cloud : nullptr);
    if (!cloud) co_return;  // nothing on the account yet: the next sync uploads this device's copy
    if (choice == ProgressChoice::Ask) {
        // The routine and the callback share this value, so it stays valid for whichever of them
        // lives longer. Without a listener to ask, the device's copy is chosen at once rather than
        // waiting for an answer that cannot come.
        auto answer = std::make_shared<std::optional<bool>>();
        if (ChooseProgress)
            ChooseProgress(Save, *cloud, [answer](bool keepDevice) { *answer = keepDevice; });
        else
            *answer = true;
        auto chosen = engine::Until([answer] { return answer->has_value(); });
        co_await chosen;
        choice = **answer ? ProgressChoice::Device : ProgressChoice::Cloud;
    }
    // Taken after the player's answer: what was played while they chose is part of this device's copy.
    const progression::SaveData device = Save;
    progression::SaveData settled;
    // settledOn is the cloud text of the last settlement. If it is unchanged after a repeated
    // refusal, settling the same way would give the same rejected copy, so another rule is used.
    if (refusedBefore && *cloudText == settledOn) {
        // The server would not take the settled copy on this very cloud copy: its items stay, and what
        // this device earned in lifetime points comes on top.
        engine::Log::Warn("save_progress refused twice: keeping the account's items, adding this device's points");
        settled = ProgressMerge::CloudWithGains(device, agreed ? *agreed : *cloud, *cloud);
    } else {
        settled = ProgressMerge::Settle(choice, device, agreed ? &*agreed : nullptr, *cloud);
    }
    // The agreed copy is what the server holds, not the settled result. Where the two differ,
    // HasUnsyncedProgress stays true until the upload is accepted.
    copies.SetAgreed(Account(), *cloudText);
    settledOn = *cloudText;

    // Two comparisons describe the outcome: only the device changed means the cloud copy was
    // taken, only the cloud changed means the device's copy stood, both changed means a joined
    // copy, and neither means nothing to do or report.
    const bool deviceChanged = !ProgressMerge::SameProgress(settled, device);
    const bool cloudChanged = !ProgressMerge::SameProgress(settled, *cloud);
    if (deviceChanged) {
        Save.OverwriteFromJson(settled.ToJsonText());
        Save.Sanitize();
        Save.Save();
    }
    // A joined copy goes up at once; a copy that is only this device's goes with the sync its change
    // asked for (or the one the sign-in or the refused upload runs next).
    if (cloudChanged && deviceChanged) Sync();

    const bool deviceHadProgress = ProgressMerge::HasProgress(device);
    if (deviceChanged && !cloudChanged) {
        // At sign-in on a device without progress, loading the account's copy is what the player
        // expects, so it is not announced.
        if (!atSignIn || deviceHadProgress) {
            if (ProgressRestored) ProgressRestored();
        }
    } else if (cloudChanged && (choice == ProgressChoice::Device || deviceChanged) && deviceHadProgress) {
        if (ProgressKept) ProgressKept(deviceChanged ? ProgressChoice::Merged : ProgressChoice::Device);
    }
}

void NakamaService::CloudLoad(std::function<void(progression::SaveData)> onOk, TextFn onFail) {
    CallRpc(
        "load_progress", "{}",
        [onOk, onFail](const std::string& payload) {
            // The successful payload is wrapped back into a result to reuse CloudText. The caller
            // gets a separate copy of the cloud save; the save in use is not changed.
            auto cloud = CloudText(RpcResult{true, payload});
            if (!cloud) {
                if (onFail) onFail("No cloud save yet");
                return;
            }
            if (onOk) onOk(progression::SaveData::FromText(*cloud));
        },
        std::move(onFail));
}

}  // namespace online
