#pragma once
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/clock.h"
#include "server/core/crypto.h"

namespace server {

struct GoogleIdentity {
    std::string subject;  // the Google account id
    std::string email;
};

// Checks Google ID tokens: RS256 signature by one of Google's keys, audience among the configured
// client ids, Google's issuer, not expired. Keys come from a JWKS file, or from an address; fetched
// keys are kept for the time the answer allows (at least an hour, if it says nothing).
class GoogleVerifier {
  public:
    static constexpr std::int64_t SummaryInterval = 60;

    GoogleVerifier(std::vector<std::string> clientIds, std::string jwksFile, std::string jwksUrl,
                   const engine::Clock& clock);

    // The identity in a valid token; nullopt otherwise, with the reason counted for the log's summary
    // (never the token).
    std::optional<GoogleIdentity> Verify(const std::string& idToken);
    bool Configured() const { return !clientIds_.empty() && (!jwksFile_.empty() || !jwksUrl_.empty()); }

  private:
    std::optional<RsaPublicKey> KeyFor(const std::string& keyId);
    void LoadKeys();
    // Counts a refusal by its reason; the log gets the counts at most once a SummaryInterval.
    void CountRefusal(const std::string& why);

    std::vector<std::string> clientIds_;
    std::string jwksFile_, jwksUrl_;
    const engine::Clock& clock_;
    std::mutex lock_;
    std::map<std::string, RsaPublicKey> keys_;
    std::int64_t keysValidUntil_ = 0;
    std::int64_t lastFetch_ = 0;
    std::mutex refusalLock_;
    std::map<std::string, int> refusals_;
    std::int64_t nextSummary_ = 0;
};

// The RSA keys of a JWKS document by key id; keys of other kinds are skipped.
std::map<std::string, RsaPublicKey> ParseJwks(const std::string& text);

}  // namespace server
