/*
 * Runs the sign-in sequences and ends an account's time on this device. The Google and e-mail
 * paths each obtain a session in their own way, then meet in WithSession, which asks the server
 * who signed in, and FinishSignIn, which settles cloud and local progress. Public methods check
 * their input and start a routine in the shared group; the outcome comes back through callbacks.
 * The client's connecting flag is shared state: BeginSignIn raises it, both sign-in entry points
 * and EmailSendCode refuse while it is up, and each way out of a sign-in sequence lowers it.
 */
#include "online/accounts.h"

#include "engine/frame_time.h"
#include "engine/json.h"
#include "engine/log.h"
#include "engine/text.h"
#include "online/email_address.h"
#include "online/google_sign_in.h"
#include "records/json_io.h"

// Every co_await here waits on a named awaiter: GCC 12 destroys temporaries of the awaited expression
// twice when the routine suspends inside it.

namespace online {

using engine::net::HttpReply;
using records::FromJsonText;
using records::ToJsonText;

namespace {

// The fallback shown when neither the server nor a lost connection gives a more exact reason.
constexpr const char* SignInFailed = "Sign-in failed, please try again";
constexpr const char* PleaseWait = "Please wait, connecting...";

// The text with its first character upper-cased: e-mail sign-in shows the server's texts so.
std::string Capital(std::string_view text) {
    // Only ASCII a to z is changed, by subtracting 32: 'c' (99) becomes 'C' (67). Empty text,
    // digits, capitals and multi-byte characters come back as they were.
    std::string result(text);
    if (!result.empty() && result[0] >= 'a' && result[0] <= 'z')
        result[0] = static_cast<char>(result[0] - 32);
    return result;
}

}  // namespace

// Keeps references, and the routines use them after the public calls return, so all five objects
// must outlive this one.
Accounts::Accounts(NakamaClient& client, Connection& connection, CloudSync& sync, PlayerProfile& profile,
                   progression::SaveData& save)
    : client(client), connection(connection), sync(sync), profile(profile), save(save) {}

void Accounts::Update() {
    GoogleSignIn::Pump();
}

void Accounts::BeginSignIn() {
    // Whoever calls this must see to it that the connecting flag is lowered on every path out, or
    // later sign-ins are refused with PleaseWait.
    client.SetConnecting(true);
    client.Keep(std::nullopt);
    client.SetStatus("Signing in...");
    client.SetUnreachable(false);
}

// ---- Google ----

void Accounts::SignIn(DoneFn onOk, TextFn onFail) {
    if (client.Connecting()) {
        if (onFail) onFail(PleaseWait);
        return;
    }
    GoogleSignIn::SignIn(
        client.Config(),
        [this, onOk, onFail](const std::string& idToken, const std::string&) {
            // The sequence starts once Google has handed over an id token; a failure before that
            // goes straight to onFail and leaves the client's state untouched.
            routines.Start(GoogleSequence(idToken, onOk, onFail), "google sign-in");
        },
        [onFail](const std::string& why) {
            if (onFail) onFail(why);
        });
}

// Tries three ways to a session, in order: the account already tied to this Google identity, this
// machine's device account after linking it, and last a new account. Creating must stay last,
// since a new account made earlier would take the Google identity before the device account could
// be linked. The parameters are taken by value because the routine outlives the caller's strings.
engine::Routine Accounts::GoogleSequence(std::string idToken, DoneFn onOk, TextFn onFail) {
    std::optional<records::Session> session;
    bool reached = true;
    std::string error;
    const std::string google = ToJsonText(records::GoogleBody{idToken});
    const std::string basic = client.Config().Basic();
    BeginSignIn();

    // With create=false a missing account is refused instead of made, which leaves room for the
    // linking step. No answer at all clears `reached` and skips both later steps, so a lost
    // connection is not mistaken for a missing account.
    auto existingCall = client.Request("POST", "/v2/account/authenticate/google?create=false", google, basic);
    HttpReply existing = co_await existingCall;
    if (existing.Ok())
        session = FromJsonText<records::Session>(existing.body);
    else if (NakamaClient::NoAnswer(existing.status))
        reached = false;

    if (!session && reached) {
        // An account made earlier on this machine by its device id is linked, so its progress carries over.
        auto deviceCall = client.Request("POST", "/v2/account/authenticate/device?create=false",
                                         ToJsonText(records::AuthBody{profile.DeviceId()}), basic);
        HttpReply device = co_await deviceCall;
        auto phone = device.Ok() ? FromJsonText<records::Session>(device.body) : std::nullopt;
        // From here on the device account's own token signs the requests, because the client holds
        // no session until WithSession keeps one.
        if (phone && !phone->token.empty()) {
            auto accountCall = client.Request("GET", "/v2/account", "", "Bearer " + phone->token);
            HttpReply account = co_await accountCall;
            std::string shownName, linkedGoogle;
            if (account.status == 200) {
                if (auto reply = FromJsonText<records::AccountReply>(account.body)) {
                    shownName = reply->user.display_name;
                    linkedGoogle = reply->user.google_id;
                }
            }
            // Linking needs a device account that has a display name and no Google id yet. One
            // without a name, or one tied to a Google identity already, is left alone and the
            // sequence goes on to create=true.
            if (!shownName.empty() && linkedGoogle.empty()) {
                auto linkCall =
                    client.Request("POST", "/v2/account/link/google", google, "Bearer " + phone->token);
                HttpReply link = co_await linkCall;
                // Once linked, the device account's session serves as the Google sign-in; a failed
                // link leaves `session` empty, so the next step runs.
                if (link.Ok()) session = phone;
            }
        }
    }

    if (!session && reached) {
        auto createCall =
            client.Request("POST", "/v2/account/authenticate/google?create=true", google, basic);
        HttpReply created = co_await createCall;
        if (created.Ok())
            session = FromJsonText<records::Session>(created.body);
        else if (NakamaClient::NoAnswer(created.status))
            reached = false;
        else
            error = "Google sign-in: " + NakamaClient::ErrorText(created);
    }

    // A session with an empty token counts as a failure: it skips the later attempts, which test
    // for a missing session, and ends below with SignInFailed.
    if (session && !session->token.empty()) {
        engine::Routine finish = WithSession(*session, "google_email", google, "google", error, onOk, onFail);
        co_await finish;
        co_return;
    }
    client.SetConnecting(false);
    client.SetStatus("Not signed in");
    client.SetUnreachable(!reached);
    if (onFail) onFail(!reached ? NakamaClient::UnreachableMessage : error.empty() ? SignInFailed : error);
}

// ---- e-mail ----

void Accounts::EmailSendCode(const std::string& email, std::function<void()> onSent, TextFn onFail) {
    std::string why;
    auto address = CleanEmail(email, why);
    if (!address) {
        if (onFail) onFail(why);
        return;
    }
    if (client.Connecting()) {
        if (onFail) onFail(PleaseWait);
        return;
    }
    // The checked address from CleanEmail goes on, not the text as typed, so that sending and
    // verifying build the same account id.
    routines.Start(EmailSendSequence(*address, std::move(onSent), std::move(onFail)), "email code");
}

// Asks for a code without calling BeginSignIn, because no session comes of this step: the kept
// session, status text and connecting flag stay as they are.
engine::Routine Accounts::EmailSendSequence(std::string address, std::function<void()> onSent,
                                            TextFn onFail) {
    records::EmailAuthBody body{EmailPrefix + address, {"send", ""}};
    auto send = client.Request("POST", "/v2/account/authenticate/custom?create=true", ToJsonText(body),
                               client.Config().Basic());
    HttpReply reply = co_await send;
    const std::string text = NakamaClient::ErrorText(reply);
    // Success arrives as a refusal: the server declines to authenticate and gives RefusalCodeSent
    // as the reason. Any other reply, even an Ok one, is reported through onFail.
    const bool sent = NakamaClient::RefusalOf(reply) == records::RefusalCodeSent;
    if (NakamaClient::NoAnswer(reply.status)) {
        client.SetUnreachable(true);
        if (onFail) onFail(NakamaClient::UnreachableMessage);
    } else if (sent) {
        if (onSent) onSent();
    } else if (onFail) {
        onFail(text.empty() ? "The code could not be sent, please try again" : Capital(text));
    }
}

void Accounts::EmailVerify(const std::string& email, const std::string& code, DoneFn onOk, TextFn onFail) {
    std::string why;
    auto address = CleanEmail(email, why);
    if (!address) {
        if (onFail) onFail(why);
        return;
    }
    std::string trimmed = engine::Trim(code);
    // Just the length is checked, after trimming: " 123456 " passes and "12345" does not. Whether
    // the code is right is for the server to say.
    if (trimmed.size() != 6) {
        if (onFail) onFail("Enter the 6-digit code from the email");
        return;
    }
    if (client.Connecting()) {
        if (onFail) onFail(PleaseWait);
        return;
    }
    routines.Start(EmailVerifySequence(*address, trimmed, std::move(onOk), std::move(onFail)),
                   "email sign-in");
}

engine::Routine Accounts::EmailVerifySequence(std::string address, std::string code, DoneFn onOk,
                                              TextFn onFail) {
    BeginSignIn();
    std::optional<records::Session> session;
    std::string error;
    // Uses the same endpoint and id as the sending step, but with the code filled in and the
    // "send" slot empty.
    records::EmailAuthBody body{EmailPrefix + address, {"", code}};
    auto verify = client.Request("POST", "/v2/account/authenticate/custom?create=true", ToJsonText(body),
                                 client.Config().Basic());
    HttpReply reply = co_await verify;
    if (reply.Ok())
        session = FromJsonText<records::Session>(reply.body);
    else if (NakamaClient::NoAnswer(reply.status))
        client.SetUnreachable(true);
    else
        error = Capital(NakamaClient::ErrorText(reply));

    if (session && !session->token.empty()) {
        engine::Routine finish = WithSession(*session, "email_profile", "{}", "email", error, onOk, onFail);
        co_await finish;
        co_return;
    }
    client.SetStatus("Not signed in");
    client.SetConnecting(false);
    if (onFail)
        onFail(client.Unreachable() ? NakamaClient::UnreachableMessage
               : error.empty()      ? SignInFailed
                                    : error);
}

// ---- both sign-ins, once a session is held ----

engine::Routine Accounts::WithSession(records::Session session, std::string whoCall, std::string payload,
                                      std::string method, std::string error, DoneFn onOk, TextFn onFail) {
    // The session is kept before the call because Rpc is given no token of its own here.
    client.Keep(session);
    auto call = client.Rpc(whoCall, payload);
    RpcResult answer = co_await call;
    std::optional<records::GoogleReply> who;
    if (answer.ok)
        who = FromJsonText<records::GoogleReply>(answer.text);
    else
        error = answer.text;
    // A reply that is ok but cannot be parsed also leaves `who` empty; the error is then the one
    // passed in, or SignInFailed if that is empty.
    if (who) {
        engine::Routine finish = FinishSignIn(who, method, onOk);
        co_await finish;
        co_return;
    }
    // The session kept above is dropped again, so a failed sign-in does not leave the client
    // holding an account nobody identified.
    client.ForgetSignIn();
    client.SetConnecting(false);
    // E-mail sign-in shows the server's texts with a capital, Google's as they come.
    if (method == "email") error = Capital(error);
    if (onFail) onFail(error.empty() ? SignInFailed : error);
}

engine::Routine Accounts::FinishSignIn(std::optional<records::GoogleReply> who, std::string method,
                                       DoneFn onOk) {
    auto loadCall = client.Rpc("load_progress", "{}");
    RpcResult loaded = co_await loadCall;
    std::optional<std::string> cloud = CloudSync::CloudText(loaded);
    // Text that is not a JSON object is dropped, so the settling below gets either a readable
    // object or nothing.
    if (cloud && !engine::ParseObject(*cloud)) cloud.reset();

    // The address is lower-cased for the sync, so differences in capitals do not make one account
    // look like two; the save keeps it as the server wrote it.
    sync.SignedInAs(engine::ToLowerInvariant(who->email));
    auto signedInAs = [this, who, method] {
        save.playerName = who->name;
        save.email = who->email;
        // Emptied for an e-mail sign-in, so the address of an earlier Google sign-in does not
        // linger in the save.
        save.googleEmail = method == "google" ? who->email : "";
        save.signInMethod = method;
        save.onlineEnabled = true;
    };
    signedInAs();
    // A new account starts from the progress on this device; an existing one is settled with it.
    engine::Routine settle = sync.SettleAtSignIn(cloud);
    co_await settle;
    signedInAs();  // the server's answer names the account, whatever a cloud copy says
    save.Sanitize();
    save.Save();

    client.SetConnecting(false);
    // Decided after settling, when the name is final. An account without one skips AfterConnect
    // and the sync here; ChooseNameSequence does both once the name is registered.
    const bool needsName = save.playerName.empty();
    if (needsName) {
        auto seasonCall = client.Rpc("season_info", "{}");
        RpcResult season = co_await seasonCall;
        if (season.ok) client.StoreSeason(season.text);
    } else {
        engine::Routine after = connection.AfterConnect();
        co_await after;
        sync.Sync();
    }
    if (onOk) onOk(needsName);
}

// ---- the name, signing out and deleting ----

void Accounts::ChooseName(const std::string& name, DoneFn done) {
    if (!client.Online()) {
        if (done) done(false);
        return;
    }
    // The sequence gets no name argument, so the name has to be in the save before it starts. It
    // is written to storage after the server accepts it and cleared again if refused.
    save.playerName = name;
    routines.Start(ChooseNameSequence(std::move(done)), "choose name");
}

engine::Routine Accounts::ChooseNameSequence(DoneFn done) {
    auto call = client.Rpc("register_profile", ToJsonText(profile.Build()));
    RpcResult answer = co_await call;
    auto reply = answer.ok ? FromJsonText<records::ProfileReply>(answer.text) : std::nullopt;
    if (!answer.ok || (reply && reply->name_taken)) {
        save.playerName.clear();
        if (done) done(false);
        co_return;
    }
    save.Save();
    // Started as a routine of its own instead of awaited, so done(true) does not wait for it to
    // finish.
    routines.Start(connection.AfterConnect(), "after connect");
    sync.Sync();
    if (done) done(true);
}

void Accounts::SignOut(std::function<void()> done) {
    routines.Start(SignOutSequence(std::move(done)), "sign out");
}

engine::Routine Accounts::SignOutSequence(std::function<void()> done) {
    if (client.Online()) {
        sync.Sync();
        const engine::FrameTime* time = &engine::Routines().Time();
        const double giveUp = time->RealTime() + SignOutSyncWait;
        // The clock is read afresh at each check: a wait begun at real time 100 ends when the sync
        // does, or at 108.
        auto synced =
            engine::Until([this, time, giveUp] { return !sync.Syncing() || time->RealTime() >= giveUp; });
        co_await synced;
    }
    // Both tokens end on the server; one it cannot hear of now ends there at the next connect.
    const std::string refresh = client.RefreshToken();
    bool ended = false;
    // Asked again because the connection may have changed during the wait.
    if (client.Online()) {
        auto logout = client.Logout(client.Token(), refresh);
        HttpReply reply = co_await logout;
        // Any answer counts as ended, a refusal included; without one the refresh token, copied
        // before the sign-in is forgotten, is handed to EndAtNextConnect.
        ended = !NakamaClient::NoAnswer(reply.status);
    }
    if (!ended) client.EndAtNextConnect(refresh);
    // Must come before the reset, while the save still holds the progress that the server may not
    // have received.
    sync.SignedOut();
    client.ForgetSignIn();
    save.ResetKeepingPreferences();
    client.SetStatus("Signed out");
    if (done) done();
}

// Local sign-in state is cleared in the success callback alone, so a failed deletion leaves the
// player signed in.
void Accounts::DeleteAccount(std::function<void()> onOk, TextFn onFail) {
    routines.Start(client.RpcRoutine(
                       "delete_account", "{}",
                       [this, onOk](const std::string&) {
                           sync.AccountDeleted();
                           client.ForgetSignIn();
                           client.SetStatus("Account deleted");
                           if (onOk) onOk();
                       },
                       std::move(onFail)),
                   "delete account");
}

}  // namespace online
