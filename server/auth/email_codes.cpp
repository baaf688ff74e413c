#include "server/auth/email_codes.h"

#include <vector>

#include "engine/hmac.h"
#include "engine/text.h"
#include "engine/utf8.h"
#include "server/core/crypto.h"

namespace server {

std::string CleanAddress(const std::string& text) {
    std::string address = engine::ToLowerInvariant(engine::Trim(text));
    // The game allows 120 characters, not bytes.
    if (address.empty() || engine::CodePointCount(address) > 120 || address.find("..") != std::string::npos)
        return "";
    // The unsigned type matters: as signed char, bytes above 0x7f would be negative, count as
    // below the space and rule out every non-ASCII address. Line breaks and the characters that
    // separate addresses are refused because the text becomes a mail's recipient.
    for (unsigned char c : address)
        if (c <= ' ' || c == 0x7f || c == '<' || c == '>' || c == ',' || c == ';' || c == '"') return "";
    size_t at = address.find('@');
    if (at == 0 || at == std::string::npos || address.find('@', at + 1) != std::string::npos) return "";
    size_t dot = address.rfind('.');
    if (dot == std::string::npos || dot < at + 2 || address.size() - dot - 1 < 2) return "";
    return address;
}

namespace {

const ApiError kBusy{Code::ResourceExhausted, "too many sign-in codes were asked for, please try again later"};

constexpr std::int64_t kHour = 3600, kMinute = 60, kDay = 86400;

}  // namespace

EmailCodes::EmailCodes(Storage& storage, Mailer& mailer, std::string key, EmailLimits limits,
                       const engine::Clock& clock)
    : storage_(storage), mailer_(mailer), key_(std::move(key)), limits_(limits), clock_(clock) {}

// Counted per client address and e-mail address: a stranger's wrong codes use up the stranger's tries,
// never the owner's, while each code dies after its own few.
AttemptLimit EmailCodes::WrongTries(const std::string& address, const std::string& client) const {
    return {"code-wrong:" + client + " " + address, limits_.wrongTriesPerDay, kDay};
}

// The address is part of the hashed text, so the same six digits give different hashes for
// different addresses.
std::string EmailCodes::Hash(const std::string& address, const std::string& code) const {
    return engine::Hex(engine::HmacSha256(key_, address + ":" + code));
}

Result<bool> EmailCodes::Send(const std::string& address, const std::string& client, bool deliver) {
    std::int64_t now = Now();
    // Counted before the code is made, in one step, so a crowd of requests at once cannot slip past.
    // The shared limit spares the mail server; a client's first code of the hour does not count against
    // it, so a crowd of others cannot keep a player from signing in from a new address.
    std::vector<AttemptLimit> limits{{"code-send:" + client, limits_.sendsPerClientHour, kHour}};
    if (!storage_.CountAttempt({{"code-send-first:" + client, 1, kHour}}, now))
        limits.push_back({"code-send", limits_.sendsPerMinute, kMinute});
    if (!storage_.CountAttempt(limits, now)) return kBusy;
    std::string code = RandomDigits(6);
    if (!storage_.IssueEmailCode({address, Hash(address, code), now, now + Lifetime}, Interval))
        return ApiError{Code::ResourceExhausted,
                        "a code was sent less than 30 seconds ago, please wait a moment"};
    if (!deliver) return true;
    MailMessage mail{
        address, "Your Brakmoor sign-in code",
        "Your Brakmoor sign-in code is " + code +
            ".\n\nIt is valid for 10 minutes. If you did not ask for it, ignore this message.\n"};
    if (!mailer_.Send(mail)) {
        storage_.DropEmailCode(address);
        // A refusal rather than a 5xx: the game takes any 5xx for a server it cannot reach and would tell
        // the player to check their connection instead of showing this text.
        return ApiError{Code::FailedPrecondition, "the code could not be sent, please try again"};
    }
    return true;
}

Result<bool> EmailCodes::Verify(const std::string& address, const std::string& code, const std::string& client) {
    std::int64_t now = Now();
    if (!storage_.CountAttempt({{"code-check:" + client, limits_.checksPerClientHour, kHour},
                                {"code-check", limits_.checksPerMinute, kMinute}},
                               now))
        return ApiError{Code::ResourceExhausted, "too many sign-in tries, please try again later"};
    if (!storage_.AttemptLeft(WrongTries(address, client), now))
        return ApiError{Code::ResourceExhausted, "too many wrong codes for this address today, try again tomorrow"};
    switch (storage_.UseEmailCode(address, Hash(address, engine::Trim(code)), now, MaxTries)) {
        case CodeCheck::Accepted:
            return true;
        case CodeCheck::Wrong:
            storage_.CountAttempt({WrongTries(address, client)}, now);
            return Unauthenticated("that code is not right");
        case CodeCheck::TooManyTries:
            storage_.CountAttempt({WrongTries(address, client)}, now);
            return Unauthenticated("too many wrong tries, ask for a new code");
        case CodeCheck::Expired:
            return Unauthenticated("that code has expired, ask for a new one");
        case CodeCheck::Missing:
            break;
    }
    return Unauthenticated("no code is waiting for this address, ask for a new one");
}

}  // namespace server
