/*
 * Takes compact tokens apart and signs or checks them with HS256. VerifyHs256 goes through
 * SplitJwt and hands out claims only once the signature matches; SplitJwt alone proves nothing
 * about who signed.
 */
#include "server/auth/jwt.h"

#include "engine/base64.h"
#include "engine/hmac.h"
#include "server/core/crypto.h"

namespace server {

std::string TextMember(const engine::Json& object, const char* key) {
    std::string text;
    engine::ReadField(object, key, text);
    return text;
}

std::optional<JwtParts> SplitJwt(std::string_view token) {
    size_t first = token.find('.');
    if (first == std::string_view::npos) return std::nullopt;
    size_t second = token.find('.', first + 1);
    // Exactly two dots are allowed: "a.b.c" has them at 1 and 3, and a third one refuses the
    // token.
    if (second == std::string_view::npos || token.find('.', second + 1) != std::string_view::npos)
        return std::nullopt;
    auto header = engine::Base64UrlDecode(token.substr(0, first));
    auto claims = engine::Base64UrlDecode(token.substr(first + 1, second - first - 1));
    auto signature = engine::Base64UrlDecode(token.substr(second + 1));
    if (!header || !claims || !signature) return std::nullopt;
    auto headerJson = engine::ParseObject(*header);
    auto claimsJson = engine::ParseObject(*claims);
    if (!headerJson || !claimsJson) return std::nullopt;
    // The signed bytes are cut from the token as sent, because encoding the JSON again could give
    // different text and fail the signature.
    return JwtParts{*headerJson, *claimsJson, std::string(token.substr(0, second)), *signature};
}

std::string SignHs256(const engine::Json& claims, std::string_view key) {
    static const std::string header = engine::Base64UrlEncode(R"({"alg":"HS256","typ":"JWT"})");
    std::string signedPart = header + "." + engine::Base64UrlEncode(claims.dump());
    return signedPart + "." + engine::Base64UrlEncode(engine::HmacSha256(key, signedPart));
}

std::optional<engine::Json> VerifyHs256(std::string_view token, std::string_view key) {
    auto parts = SplitJwt(token);
    if (!parts || TextMember(parts->header, "alg") != "HS256") return std::nullopt;
    // Compared in constant time, so the duration does not tell how many leading bytes of a guess
    // were right.
    if (!ConstantTimeEqual(engine::HmacSha256(key, parts->signedPart), parts->signature)) return std::nullopt;
    return parts->claims;
}

}  // namespace server
