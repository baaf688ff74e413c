#pragma once
// Session and refresh tokens in Nakama's form: HS256 JWTs with the claims tid (session id), uid (user id),
// usn (user name), vrs (session variables), exp and iat. Each kind has its own key and lifetime. A
// refresh token also names its place in the session's chain of refresh tokens (rid), so a refresh token
// that was already replaced can be told from the one in use.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace server {

struct TokenClaims {
    std::string sessionId;
    std::string userId;
    std::string username;
    std::string refreshId;  // empty for session tokens
    std::int64_t expiresAt = 0;
    std::int64_t issuedAt = 0;
};

class TokenKind {
  public:
    TokenKind(std::string key, std::int64_t lifetimeSeconds)
        : key_(std::move(key)), lifetime_(lifetimeSeconds) {}
    // A token for this session, issued at `now` (Unix seconds); `refreshId` only for refresh tokens.
    std::string Issue(const std::string& sessionId, const std::string& userId, const std::string& username,
                      std::int64_t now, const std::string& refreshId = "") const;
    // The claims of a token signed with this kind's key that has not expired at `now`.
    std::optional<TokenClaims> Read(const std::string& token, std::int64_t now) const;
    std::int64_t Lifetime() const { return lifetime_; }

  private:
    std::string key_;
    std::int64_t lifetime_;
};

}  // namespace server
