/*
 * Turns a Google ID token into an account identity, or counts why it was refused. Verify finds the
 * signing key by the id in the token's header, checks the signature and only then judges the
 * claims. Keys sit in a map that is refilled when its time is up or the wanted id is missing.
 * lock_ guards that map and refusalLock_ the counts; neither is taken while the other is held.
 */
#include "server/auth/google_verifier.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "engine/base64.h"
#include "engine/json.h"
#include "engine/log.h"
#include "server/auth/jwt.h"
#include "server/net/fetch.h"

namespace server {

std::map<std::string, RsaPublicKey> ParseJwks(const std::string& text) {
    std::map<std::string, RsaPublicKey> keys;
    auto doc = engine::ParseObject(text);
    if (!doc || !doc->contains("keys") || !(*doc)["keys"].is_array()) return keys;
    for (const auto& jwk : (*doc)["keys"]) {
        if (!jwk.is_object() || TextMember(jwk, "kty") != "RSA") continue;
        auto n = engine::Base64UrlDecode(TextMember(jwk, "n"));
        auto e = engine::Base64UrlDecode(TextMember(jwk, "e"));
        if (!n || !e) continue;
        // emplace keeps the first key when two records share an id. A record that gives no key is
        // passed over without costing the others.
        if (auto key = RsaPublicKey::FromModulusExponent(*n, *e)) keys.emplace(TextMember(jwk, "kid"), *key);
    }
    return keys;
}

GoogleVerifier::GoogleVerifier(std::vector<std::string> clientIds, std::string jwksFile, std::string jwksUrl,
                               const engine::Clock& clock)
    : clientIds_(std::move(clientIds)),
      jwksFile_(std::move(jwksFile)),
      jwksUrl_(std::move(jwksUrl)),
      clock_(clock) {}

// Needs lock_ held, as KeyFor does, since it replaces keys_. A configured file wins over the
// address.
void GoogleVerifier::LoadKeys() {
    std::int64_t now = engine::UnixSeconds(clock_.Now());
    if (!jwksFile_.empty()) {
        std::ifstream in(jwksFile_);
        std::stringstream text;
        text << in.rdbuf();
        keys_ = ParseJwks(text.str());
        if (keys_.empty()) engine::Log::Warn("no RSA keys in " + jwksFile_);
        // Keys from a file do not run out, so from here on the file is read again only when a
        // token names an id it lacks.
        keysValidUntil_ = INT64_MAX;
        return;
    }
    // One fetch a minute at most, however many tokens name unknown keys.
    if (now - lastFetch_ < 60) return;
    // Set before the fetch, so a failed one also uses up the minute.
    lastFetch_ = now;
    if (auto fetched = FetchUrl(jwksUrl_)) {
        auto keys = ParseJwks(fetched->body);
        if (keys.empty()) {
            engine::Log::Warn("no RSA keys at " + jwksUrl_);
            return;
        }
        keys_ = std::move(keys);
        // An answer allowing 600 seconds is kept for 3600, one allowing 20000 for 20000. After a
        // failed or empty fetch the old keys stay in use.
        keysValidUntil_ = now + std::max<long>(fetched->maxAgeSeconds, 3600);
    }
}

std::optional<RsaPublicKey> GoogleVerifier::KeyFor(const std::string& keyId) {
    std::lock_guard lock(lock_);
    std::int64_t now = engine::UnixSeconds(clock_.Now());
    if (now >= keysValidUntil_ || !keys_.contains(keyId)) LoadKeys();
    auto it = keys_.find(keyId);
    if (it == keys_.end()) return std::nullopt;
    // Returned by value, because LoadKeys may replace the map once the lock is released.
    return it->second;
}

void GoogleVerifier::CountRefusal(const std::string& why) {
    std::lock_guard lock(refusalLock_);
    ++refusals_[why];
    std::int64_t now = engine::UnixSeconds(clock_.Now());
    // Anyone can send tokens, so the log gets one line a minute however many are refused.
    if (now < nextSummary_) return;
    // Reads for example "Google ID tokens refused: 3 expired, 1 not a JWT", in the map's
    // alphabetical order. No timer writes it: counts wait for the first refusal after the
    // interval.
    std::string line = "Google ID tokens refused";
    const char* separator = ": ";
    for (const auto& [reason, count] : refusals_) {
        line += separator + std::to_string(count) + " " + reason;
        separator = ", ";
    }
    engine::Log::Warn(line);
    refusals_.clear();
    nextSummary_ = now + SummaryInterval;
}

std::optional<GoogleIdentity> GoogleVerifier::Verify(const std::string& idToken) {
    auto refuse = [this](const char* why) -> std::optional<GoogleIdentity> {
        CountRefusal(why);
        return std::nullopt;
    };
    if (!Configured()) return refuse("Google sign-in is not configured");
    auto parts = SplitJwt(idToken);
    if (!parts) return refuse("not a JWT");
    // The sender writes the header, so the algorithm is fixed here and not taken from it.
    if (TextMember(parts->header, "alg") != "RS256") return refuse("not RS256");
    auto key = KeyFor(TextMember(parts->header, "kid"));
    if (!key) return refuse("unknown signing key");
    if (!key->VerifySha256(parts->signedPart, parts->signature)) return refuse("bad signature");

    const engine::Json& claims = parts->claims;
    // These start empty and zero, so an issuer, audience, subject or expiry that ReadField leaves
    // unset is refused below.
    std::string issuer, audience, subject, email;
    std::int64_t expires = 0;
    engine::ReadField(claims, "iss", issuer);
    engine::ReadField(claims, "aud", audience);
    engine::ReadField(claims, "sub", subject);
    engine::ReadField(claims, "email", email);
    engine::ReadField(claims, "exp", expires);
    if (issuer != "https://accounts.google.com" && issuer != "accounts.google.com")
        return refuse("wrong issuer");
    if (std::find(clientIds_.begin(), clientIds_.end(), audience) == clientIds_.end())
        return refuse("wrong audience");
    if (expires <= engine::UnixSeconds(clock_.Now())) return refuse("expired");
    if (subject.empty()) return refuse("no subject");
    // An address Google has not verified is not taken as the account's e-mail.
    // Google writes the flag as a boolean, older tokens as the text "true".
    auto flag = claims.find("email_verified");
    bool verified = flag != claims.end() && (*flag == true || *flag == "true");
    return GoogleIdentity{subject, verified ? email : ""};
}

}  // namespace server
