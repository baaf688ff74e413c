#pragma once
#include <cstdint>
#include <string>

#include "engine/clock.h"
#include "server/core/api_error.h"
#include "server/net/mailer.h"
#include "server/storage/storage.h"

namespace server {

// One-time sign-in codes for e-mail accounts: 6 random digits, valid 10 minutes, single use, at most
// 5 wrong tries, at most one new code per address every 30 seconds. Only a keyed hash is stored, and
// the code itself appears nowhere but in the mail.
class EmailCodes {
  public:
    static constexpr std::int64_t Lifetime = 10 * 60;
    static constexpr std::int64_t Interval = 30;
    static constexpr int MaxTries = 5;

    EmailCodes(Storage& storage, Mailer& mailer, std::string key, const engine::Clock& clock);

    // Mails a new code to the address.
    Result<bool> Send(const std::string& address);
    // Accepts the address's current code once.
    Result<bool> Verify(const std::string& address, const std::string& code);

  private:
    std::string Hash(const std::string& address, const std::string& code) const;

    Storage& storage_;
    Mailer& mailer_;
    std::string key_;
    const engine::Clock& clock_;
};

// The address in lower case without surrounding space, or empty when it does not look like one.
std::string CleanAddress(const std::string& text);

}  // namespace server
