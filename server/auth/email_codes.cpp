#include "server/auth/email_codes.h"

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
    for (unsigned char c : address)
        if (c <= ' ' || c == 0x7f || c == '<' || c == '>' || c == ',' || c == ';' || c == '"') return "";
    size_t at = address.find('@');
    if (at == 0 || at == std::string::npos || address.find('@', at + 1) != std::string::npos) return "";
    size_t dot = address.rfind('.');
    if (dot == std::string::npos || dot < at + 2 || address.size() - dot - 1 < 2) return "";
    return address;
}

namespace {

RateLimit PerHour(int count) {
    return {count / 60.0, static_cast<double>(count)};
}
RateLimit PerMinute(int count) {
    return {static_cast<double>(count), static_cast<double>(count)};
}

const ApiError kBusy{Code::ResourceExhausted, "too many sign-in codes were asked for, please try again later"};

}  // namespace

EmailCodes::EmailCodes(Storage& storage, Mailer& mailer, std::string key, EmailLimits limits,
                       const engine::Clock& clock)
    : storage_(storage),
      mailer_(mailer),
      key_(std::move(key)),
      clock_(clock),
      sendsPerClient_(PerHour(limits.sendsPerClientHour), clock),
      sendsTotal_(PerMinute(limits.sendsPerMinute), clock),
      checksPerClient_(PerHour(limits.checksPerClientHour), clock),
      checksTotal_(PerMinute(limits.checksPerMinute), clock),
      wrongTries_({limits.wrongTriesPerDay / 1440.0, static_cast<double>(limits.wrongTriesPerDay)}, clock) {}

std::string EmailCodes::Hash(const std::string& address, const std::string& code) const {
    return engine::Hex(engine::HmacSha256(key_, address + ":" + code));
}

Result<bool> EmailCodes::Send(const std::string& address, const std::string& client, bool deliver) {
    if (!sendsPerClient_.Has(client) || !sendsTotal_.Has("")) return kBusy;
    std::int64_t now = engine::UnixSeconds(clock_.Now());
    std::string code = RandomDigits(6);
    if (!storage_.IssueEmailCode({address, Hash(address, code), now, now + Lifetime}, Interval))
        return ApiError{Code::ResourceExhausted,
                        "a code was sent less than 30 seconds ago, please wait a moment"};
    sendsPerClient_.Take(client);
    sendsTotal_.Take("");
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
    if (!checksPerClient_.Take(client) || !checksTotal_.Take(""))
        return ApiError{Code::ResourceExhausted, "too many sign-in tries, please try again later"};
    if (!wrongTries_.Has(address))
        return ApiError{Code::ResourceExhausted, "too many wrong codes for this address today, try again tomorrow"};
    std::int64_t now = engine::UnixSeconds(clock_.Now());
    switch (storage_.UseEmailCode(address, Hash(address, engine::Trim(code)), now, MaxTries)) {
        case CodeCheck::Accepted:
            return true;
        case CodeCheck::Wrong:
            wrongTries_.Take(address);
            return Unauthenticated("that code is not right");
        case CodeCheck::TooManyTries:
            wrongTries_.Take(address);
            return Unauthenticated("too many wrong tries, ask for a new code");
        case CodeCheck::Expired:
            return Unauthenticated("that code has expired, ask for a new one");
        case CodeCheck::Missing:
            break;
    }
    return Unauthenticated("no code is waiting for this address, ask for a new one");
}

}  // namespace server
