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
// the code itself appears nowhere but in the mail. One client address may ask for and check only so
// many codes, so may everyone together (a client's first code of the hour aside), and one client
// address takes only so many wrong tries a day on one e-mail address, so nobody can guess codes of
// many addresses at once or mail strangers in bulk, and nobody can lock an owner out. The counts are kept in
// the database, so neither a restart nor a second server forgives them.
struct EmailLimits {
    int sendsPerClientHour = 10;
    int sendsPerMinute = 60;
    int checksPerClientHour = 30;
    int checksPerMinute = 300;
    int wrongTriesPerDay = 20;
};

class EmailCodes {
  public:
    static constexpr std::int64_t Lifetime = 10 * 60;
    static constexpr std::int64_t Interval = 30;
    static constexpr int MaxTries = 5;

    EmailCodes(Storage& storage, Mailer& mailer, std::string key, EmailLimits limits, const engine::Clock& clock);

    // Makes a new code for the address and, when `deliver`, mails it; `client` is the asking
    // connection's address. An address without an account gets a code nobody receives, so the answer
    // is the same for every address.
    Result<bool> Send(const std::string& address, const std::string& client, bool deliver);
    // Accepts the address's current code once.
    Result<bool> Verify(const std::string& address, const std::string& code, const std::string& client);

  private:
    std::string Hash(const std::string& address, const std::string& code) const;
    AttemptLimit WrongTries(const std::string& address, const std::string& client) const;
    std::int64_t Now() const { return engine::UnixSeconds(clock_.Now()); }

    Storage& storage_;
    Mailer& mailer_;
    std::string key_;
    EmailLimits limits_;
    const engine::Clock& clock_;
};

// The address in lower case without surrounding space, or empty when it does not look like one.
std::string CleanAddress(const std::string& text);

}  // namespace server
