/*
 * Builds the two halves of a Google sign-in and reads the final answer, sending nothing itself.
 * AuthorizeUrl carries only the hash of the verifier and TokenRequest later the verifier itself,
 * so both need the same verifier and redirectUri. The nonce put into the address must come back
 * inside the ID token that ReadTokenAnswer opens. Nothing is kept between the calls: the caller
 * holds these values throughout.
 */
#include "online/google_oauth.h"

#include "engine/base64.h"
#include "engine/hmac.h"
#include "engine/json.h"
#include "engine/text.h"

namespace online {
namespace {

// Escapes the values but not the names, which must be plain already. A field with an empty value
// is left out whole, so an empty clientSecret sends no client_secret at all.
std::string Form(std::initializer_list<std::pair<const char*, std::string>> fields) {
    std::string text;
    for (const auto& [name, value] : fields) {
        if (value.empty()) continue;
        if (!text.empty()) text += '&';
        text += std::string(name) + "=" + engine::UriEscape(value);
    }
    return text;
}

}  // namespace

std::string OAuthToken(const unsigned char (&bytes)[32]) {
    return engine::Base64UrlEncode(std::string_view(reinterpret_cast<const char*>(bytes), sizeof bytes));
}

std::string AuthorizeUrl(const ServerConfig& config, const std::string& redirectUri, const std::string& verifier,
                         const std::string& state, const std::string& nonce) {
    // A configured address that already has a query is continued with &, keeping its own
    // parameters.
    return config.GoogleAuthUrl + (config.GoogleAuthUrl.find('?') == std::string::npos ? "?" : "&") +
           Form({{"response_type", "code"},
                 {"client_id", config.GoogleWebClientId},
                 {"redirect_uri", redirectUri},
                 {"scope", "openid email"},
                 {"code_challenge", engine::Base64UrlEncode(engine::Sha256(verifier))},
                 {"code_challenge_method", "S256"},
                 {"state", state},
                 {"nonce", nonce}});
}

engine::net::HttpRequest TokenRequest(const ServerConfig& config, const std::string& code,
                                      const std::string& redirectUri, const std::string& verifier,
                                      const std::string& clientSecret) {
    engine::net::HttpRequest request;
    request.method = "POST";
    request.url = config.GoogleTokenUrl;
    request.headers.emplace_back("Content-Type", "application/x-www-form-urlencoded");
    request.body = Form({{"code", code},
                         {"client_id", config.GoogleWebClientId},
                         {"client_secret", clientSecret},
                         {"redirect_uri", redirectUri},
                         {"grant_type", "authorization_code"},
                         {"code_verifier", verifier}});
    return request;
}

TokenAnswer ReadTokenAnswer(const engine::net::HttpReply& reply, const std::string& nonce) {
    auto answer = engine::ParseObject(reply.body);
    std::string idToken;
    if (reply.Ok() && answer) engine::ReadField(*answer, "id_token", idToken);
    if (idToken.empty()) {
        std::string why = reply.Ok() ? "no ID token in the answer" : reply.error;
        if (answer) engine::ReadField(*answer, "error", why);
        return {"", "", "Google sign-in failed: " + why};
    }
    // The token's own claims: it must answer this sign-in (nonce); the server checks its signature.
    std::string email, tokenNonce;
    // In aaa.bbb.ccc the dots are at 3 and 7, so substr(4, 3) gives the claims, bbb. With no dot,
    // first + 1 wraps from npos to 0 and the second search finds nothing either.
    const size_t first = idToken.find('.'), second = idToken.find('.', first + 1);
    if (second != std::string::npos)
        if (auto claims = engine::Base64UrlDecode(idToken.substr(first + 1, second - first - 1)))
            if (auto object = engine::ParseObject(*claims)) {
                engine::ReadField(*object, "email", email);
                engine::ReadField(*object, "nonce", tokenNonce);
            }
    // Claims that could not be read leave tokenNonce empty, which a non-empty nonce rejects here
    // too.
    if (tokenNonce != nonce) return {"", "", "Google sign-in failed: the answer was not for this sign-in"};
    return {idToken, email, ""};
}

}  // namespace online
