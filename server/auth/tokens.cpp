/*
 * Packs a session's identity into a signed token and reads it back, refusing one that is expired
 * or lacks a session or user id.
 */
#include "server/auth/tokens.h"

#include "server/auth/jwt.h"

namespace server {

std::string TokenKind::Issue(const std::string& sessionId, const std::string& userId,
                             const std::string& username, std::int64_t now,
                             const std::string& refreshId) const {
    engine::Json claims = {{"tid", sessionId},       {"uid", userId},
                           {"usn", username},        {"vrs", engine::Json::object()},
                           {"exp", now + lifetime_}, {"iat", now}};
    // Left out for session tokens, so Read gives those an empty refreshId.
    if (!refreshId.empty()) claims["rid"] = refreshId;
    return SignHs256(claims, key_);
}

std::optional<TokenClaims> TokenKind::Read(const std::string& token, std::int64_t now) const {
    auto claims = VerifyHs256(token, key_);
    if (!claims) return std::nullopt;
    TokenClaims out;
    engine::ReadField(*claims, "tid", out.sessionId);
    engine::ReadField(*claims, "uid", out.userId);
    engine::ReadField(*claims, "usn", out.username);
    engine::ReadField(*claims, "rid", out.refreshId);
    engine::ReadField(*claims, "exp", out.expiresAt);
    engine::ReadField(*claims, "iat", out.issuedAt);
    // The expiry second itself is too late: issued at 1000 with a lifetime of 3600, a token still
    // reads at 4599 and is refused at 4600.
    if (out.sessionId.empty() || out.userId.empty() || out.expiresAt <= now) return std::nullopt;
    return out;
}

}  // namespace server
