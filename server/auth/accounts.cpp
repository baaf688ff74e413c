/*
 * Turns a device id, a mailed code or a Google token into a session, and later renews, checks or
 * ends that session. The sign-in calls first check what they were given, then meet in SignIn,
 * which finds or creates the account and passes it to StartSession. A session has two halves, the
 * signed tokens the client holds and the record in storage, so refreshing and authenticating read
 * the token first and then ask storage whether it still counts.
 */
#include "server/auth/accounts.h"

#include "engine/text.h"
#include "server/core/crypto.h"

namespace server {
namespace {
const ApiError kNoAccount{Code::NotFound, "User account not found."};
const ApiError kBadGoogleToken{Code::Unauthenticated, "Google ID token is not valid."};
}  // namespace

// Storage, the verifier, the codes, presence and the clock are kept by reference, so they must
// outlive this object.
AccountService::AccountService(Storage& storage, TokenKind sessionTokens, TokenKind refreshTokens,
                               std::int64_t refreshGrace, int deviceSignupsPerHour, GoogleVerifier& google,
                               EmailCodes& codes, Presence& presence, const engine::Clock& clock)
    : storage_(storage),
      sessionTokens_(std::move(sessionTokens)),
      refreshTokens_(std::move(refreshTokens)),
      refreshGrace_(refreshGrace),
      deviceSignupsPerHour_(deviceSignupsPerHour),
      google_(google),
      codes_(codes),
      presence_(presence),
      clock_(clock) {}

// Only a candidate: callers build it before the lookup, and it goes unused when the id already has
// an account.
Account AccountService::FreshAccount() const {
    Account account;
    account.id = engine::NewGuid();
    account.username = RandomLetters(10);
    account.created_at = Now();
    return account;
}

// Both tokens carry the same session id, but only the refresh token carries the refresh id. The
// stored session is given the refresh token's lifetime, so it outlasts a shorter session token and
// can still be renewed.
records::Session AccountService::StartSession(const Account& account, bool created) {
    std::int64_t now = Now();
    std::string sessionId = RandomHex(16);
    std::string refreshId = RandomHex(16);
    storage_.AddSession(sessionId, account.id, refreshId, now + refreshTokens_.Lifetime());
    presence_.Seen(account.id, now);
    return {sessionTokens_.Issue(sessionId, account.id, account.username, now),
            refreshTokens_.Issue(sessionId, account.id, account.username, now, refreshId), created};
}

Result<records::Session> AccountService::SignIn(IdKind kind, const std::string& id, bool create,
                                                const Account& fresh, const std::optional<AttemptLimit>& newAccounts) {
    // Most sign-ins find their account, which a reader answers without queueing for the writer.
    if (auto account = storage_.FindAccount(kind, id)) return StartSession(*account, false);
    // Answered before the attempt is counted, so asking for an unknown account without `create`
    // uses up none of the address's allowance.
    if (!create) return kNoAccount;
    if (newAccounts && !storage_.CountAttempt({*newAccounts}, Now()))
        return ApiError{Code::ResourceExhausted, "too many new accounts from this address, please try again later"};
    bool created = false;
    // Another request may have created the account since the lookup above, so this finds or
    // creates in one call, and `created` tells which it was.
    Account account = storage_.FindOrCreateAccount(kind, id, fresh, created);
    return StartSession(account, created);
}

Result<records::Session> AccountService::AuthenticateDevice(const records::AuthBody& body, bool create,
                                                            const std::string& client) {
    if (body.id.size() < 10 || body.id.size() > 128)
        return Invalid("Device ID invalid, must be 10-128 bytes.");
    // Every new device account is a fresh player to spend room calls and invites with, so one client
    // address makes only so many.
    return SignIn(IdKind::Device, body.id, create, FreshAccount(),
                  AttemptLimit{"device-signup:" + client, deviceSignupsPerHour_, 3600});
}

Result<records::Session> AccountService::AuthenticateEmail(const records::EmailAuthBody& body, bool create,
                                                           const std::string& client) {
    if (body.id.rfind(EmailPrefix, 0) != 0) return Invalid("custom id must be em: and an e-mail address");
    std::string address = CleanAddress(body.id.substr(3));
    if (address.empty()) return Invalid("that email address does not look right");
    std::string customId = EmailPrefix + address;
    // Sending answers alike whether the address has an account, so the answer tells nobody who plays.
    bool known = create || storage_.FindAccount(IdKind::Custom, customId);
    if (body.vars.step == "send") {
        auto sent = codes_.Send(address, client, known);
        // A code that was sent is still answered as an error, because there is no session to
        // return yet.
        if (!sent.Ok()) return sent.Error();
        const std::string sentCode(records::RefusalCodeSent);
        return ApiError{Code::FailedPrecondition, sentCode, sentCode};
    }
    // An accepted code is spent here, so if SignIn then finds no account and may not create one,
    // another try needs a new code.
    auto verified = codes_.Verify(address, body.vars.code, client);
    if (!verified.Ok()) return verified.Error();
    Account fresh = FreshAccount();
    fresh.email = address;
    return SignIn(IdKind::Custom, customId, create, fresh);
}

Result<records::Session> AccountService::AuthenticateGoogle(const records::GoogleBody& body, bool create) {
    auto identity = google_.Verify(body.token);
    if (!identity) return kBadGoogleToken;
    Account fresh = FreshAccount();
    fresh.email = identity->email;
    // The account is found by Google's subject, not by e-mail; the address is only stored when the
    // account is new.
    return SignIn(IdKind::Google, identity->subject, create, fresh);
}

Result<records::Session> AccountService::Refresh(const records::RefreshBody& body) {
    const ApiError refused = Unauthenticated("Refresh token invalid or expired.");
    std::int64_t now = Now();
    auto claims = refreshTokens_.Read(body.token, now);
    if (!claims) return refused;
    // A refresh token works once: whoever copied it can use it only until its owner refreshes, and a
    // copy used after that ends the session for both.
    auto refreshId = storage_.UseRefresh({claims->sessionId, claims->userId, claims->refreshId, RandomHex(16),
                                          now, refreshGrace_, now + refreshTokens_.Lifetime()});
    if (!refreshId) return refused;
    presence_.Seen(claims->userId, now);
    // The session id and username are carried over from the old token, while the refresh id is the
    // one storage answered with, not the random one offered to it.
    return records::Session{
        sessionTokens_.Issue(claims->sessionId, claims->userId, claims->username, now),
        refreshTokens_.Issue(claims->sessionId, claims->userId, claims->username, now, *refreshId), false};
}

void AccountService::Logout(const Caller& caller) {
    // Tokens already handed out keep a valid signature; it is this removal that makes Authenticate
    // refuse them.
    storage_.RemoveSession(caller.sessionId);
    // A player who signed out is not online; another device of theirs is seen again at its next call.
    presence_.Forget(caller.userId);
}

Result<bool> AccountService::LinkGoogle(const Caller& caller, const records::GoogleBody& body) {
    auto identity = google_.Verify(body.token);
    if (!identity) return kBadGoogleToken;
    switch (storage_.LinkGoogle(caller.userId, identity->subject, identity->email)) {
        case LinkOutcome::Linked:
            return true;
        case LinkOutcome::TakenByAnother:
            return ApiError{Code::AlreadyExists, "Google ID is already in use."};
        case LinkOutcome::NoAccount:
            break;
    }
    return kNoAccount;
}

Result<records::AccountReply> AccountService::GetAccount(const Caller& caller) {
    auto account = storage_.GetAccount(caller.userId);
    if (!account) return kNoAccount;
    // Filled by position, so the order must follow the record's fields.
    return records::AccountReply{{account->id, account->username, account->display_name, account->google_id}};
}

std::optional<Caller> AccountService::Authenticate(const std::string& sessionToken) {
    std::int64_t now = Now();
    auto claims = sessionTokens_.Read(sessionToken, now);
    if (!claims) return std::nullopt;
    // The inbox count comes with this same lookup, so passing it on in the Caller costs no second
    // query.
    auto session = storage_.SessionLive(claims->sessionId, claims->userId, now);
    if (!session) return std::nullopt;
    presence_.Seen(claims->userId, now);
    return Caller{claims->userId, claims->username, claims->sessionId, session->unclaimedInbox};
}

}  // namespace server
