#pragma once
#include <optional>
#include <string>

#include "engine/clock.h"
#include "records/server_records.h"
#include "server/auth/email_codes.h"
#include "server/auth/google_verifier.h"
#include "server/auth/tokens.h"
#include "server/core/api_error.h"
#include "server/core/caller.h"
#include "server/core/presence.h"
#include "server/storage/storage.h"

namespace server {

// The account calls of the REST API: the ways to get a session, refreshing and ending it, linking
// Google, and reading the account.
class AccountService {
  public:
    static constexpr const char* EmailPrefix = "em:";

    // A refresh token that was replaced is still taken for `refreshGrace` seconds; one client address
    // makes at most `deviceSignupsPerHour` device accounts an hour.
    AccountService(Storage& storage, TokenKind sessionTokens, TokenKind refreshTokens,
                   std::int64_t refreshGrace, int deviceSignupsPerHour, GoogleVerifier& google, EmailCodes& codes,
                   Presence& presence, const engine::Clock& clock);

    // `client` is the asking connection's address.
    Result<records::Session> AuthenticateDevice(const records::AuthBody& body, bool create,
                                                const std::string& client);
    // Step "send" mails a code and answers with the error records::RefusalCodeSent; otherwise the code is
    // checked.
    // `client` is the asking connection's address.
    Result<records::Session> AuthenticateEmail(const records::EmailAuthBody& body, bool create,
                                               const std::string& client);
    Result<records::Session> AuthenticateGoogle(const records::GoogleBody& body, bool create);
    // A new session token and a new refresh token that replaces the one presented.
    Result<records::Session> Refresh(const records::RefreshBody& body);
    // Ends the session of the caller's token (and so its refresh token).
    void Logout(const Caller& caller);
    Result<bool> LinkGoogle(const Caller& caller, const records::GoogleBody& body);
    Result<records::AccountReply> GetAccount(const Caller& caller);

    // The caller of a session token that is signed, unexpired and not revoked.
    std::optional<Caller> Authenticate(const std::string& sessionToken);

  private:
    // A new account counts against `newAccounts` when one is given.
    Result<records::Session> SignIn(IdKind kind, const std::string& id, bool create, const Account& fresh,
                                    const std::optional<AttemptLimit>& newAccounts = std::nullopt);
    records::Session StartSession(const Account& account, bool created);
    Account FreshAccount() const;
    std::int64_t Now() const { return engine::UnixSeconds(clock_.Now()); }

    Storage& storage_;
    TokenKind sessionTokens_;
    TokenKind refreshTokens_;
    std::int64_t refreshGrace_;
    int deviceSignupsPerHour_;
    GoogleVerifier& google_;
    EmailCodes& codes_;
    Presence& presence_;
    const engine::Clock& clock_;
};

}  // namespace server
