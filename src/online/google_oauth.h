#pragma once
// What Google's sign-in for a public client (PKCE with S256) asks of any user agent, the desktop's
// loopback listener and the page's popup alike: the authorization address, the code's exchange at the
// token address, and the reading of its answer.
#include <string>

#include "engine/net/http_client.h"
#include "online/server_config.h"

namespace online {

// 32 random bytes in URL-safe Base64 without padding (43 characters), from a source of the caller's:
// the system's generator on a desktop, the browser's crypto.getRandomValues in a page.
std::string OAuthToken(const unsigned char (&bytes)[32]);

// The provider's authorization address for one sign-in: the challenge is S256 of `verifier`.
std::string AuthorizeUrl(const ServerConfig& config, const std::string& redirectUri, const std::string& verifier,
                         const std::string& state, const std::string& nonce);

// The code's exchange. `clientSecret` is empty for a client that has none (a page, which would show it
// to anyone): the verifier alone proves the exchange comes from whoever started the sign-in.
engine::net::HttpRequest TokenRequest(const ServerConfig& config, const std::string& code,
                                      const std::string& redirectUri, const std::string& verifier,
                                      const std::string& clientSecret);

struct TokenAnswer {
    std::string idToken, email, error;  // an ID token (and its e-mail), or the reason there is none
};
// The token address's answer: its ID token only when the token's nonce is this sign-in's.
TokenAnswer ReadTokenAnswer(const engine::net::HttpReply& reply, const std::string& nonce);

}  // namespace online
