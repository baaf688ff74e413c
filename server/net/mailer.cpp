/*
 * Turns a MailMessage into Internet mail text and delivers it either as a file in a folder or
 * through libcurl's SMTP client. Both Send methods build the text with FormatMail first, so the
 * two routes carry the same headers and line ends and differ only in transport. The helpers keep
 * each value in the shape its place demands: single-line headers, a UTC date, and an address in
 * angle brackets for the SMTP envelope. Failures are returned as false, not thrown by the delivery
 * code.
 */
#include "server/net/mailer.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "engine/clock.h"
#include "engine/log.h"
#include "server/core/crypto.h"
#include "server/net/fetch.h"

namespace server {
namespace {

// The address inside "Name <address>", or the whole text.
std::string BareAddress(const std::string& from) {
    size_t open = from.find('<'), close = from.find('>');
    // The closing bracket has to come after the opening one, otherwise the length in substr would
    // wrap around.
    if (open != std::string::npos && close != std::string::npos && close > open)
        return from.substr(open + 1, close - open - 1);
    return from;
}

// Header values must not carry line breaks, or a caller could add headers of their own.
std::string OneLine(const std::string& text) {
    std::string out;
    // The break is dropped, not replaced by a space: "a\r\nb" becomes "ab".
    for (char c : text)
        if (c != '\r' && c != '\n') out += c;
    return out;
}

// The Date header's form: "Tue, 23 Dec 2026 09:18:45 +0000".
std::string MailDate() {
    // Fixed English names, because strftime would take them from the current locale. Both tables
    // follow struct tm, where 0 is Sunday and 0 is January.
    static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::time_t now = std::time(nullptr);
    std::tm utc{};
    // The _r form fills our own struct, so threads sending at the same time don't share a static
    // one.
    gmtime_r(&now, &utc);
    char text[40];
    std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d +0000", kDays[utc.tm_wday], utc.tm_mday,
                  kMonths[utc.tm_mon], utc.tm_year + 1900, utc.tm_hour, utc.tm_min, utc.tm_sec);
    return text;
}

// "<address>", the form SMTP's MAIL FROM and RCPT TO take.
std::string Angled(const std::string& address) {
    std::string out;
    out.reserve(address.size() + 2);
    out += '<';
    out += address;
    out += '>';
    return out;
}

}  // namespace

std::string FormatMail(const std::string& from, const MailMessage& message) {
    std::string text = "From: " + OneLine(from) + "\r\nTo: " + OneLine(message.to) +
                       "\r\nSubject: " + OneLine(message.subject) + "\r\nDate: " + MailDate() +
                       "\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n";
    // Expects bare "\n" line ends: "a\nb" becomes "a\r\nb", while a "\r\n" already in the body
    // would come out as "\r\r\n". The body needs no OneLine, since after the blank line nothing is
    // read as a header.
    for (char c : message.body) {
        if (c == '\n')
            text += "\r\n";
        else
            text += c;
    }
    return text + "\r\n";
}

OutboxMailer::OutboxMailer(std::filesystem::path folder, std::string from)
    : folder_(std::move(folder)), from_(std::move(from)) {}

bool OutboxMailer::Send(const MailMessage& message) {
    std::error_code ec;
    // The error code overload doesn't throw; if the folder can't be made, the open below fails and
    // reports it.
    std::filesystem::create_directories(folder_, ec);
    // Named by time, a sequence number (so names sort in sending order) and a random suffix; the address
    // stays out of file names.
    static std::atomic<unsigned> sequence{0};
    char number[16];
    // Zero padding makes text order match number order: 00000002 sorts before 00000010, where
    // plain 10 would sort before 2.
    std::snprintf(number, sizeof number, "%08u", ++sequence);
    std::string name = std::to_string(engine::UnixMilliseconds(engine::DefaultClock().Now())) + "-" + number +
                       "-" + RandomHex(4) + ".eml";
    std::string text = FormatMail(from_, message);
    // O_EXCL makes a name that already exists an error, so no earlier mail is overwritten.
    int fd = ::open((folder_ / name).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    bool ok = fd >= 0 && ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    // close stands on the left of && so that it runs even after a failed write; it can also report
    // a write error of its own.
    if (fd >= 0) ok = ::close(fd) == 0 && ok;
    if (!ok) engine::Log::Warn("cannot write mail to " + (folder_ / name).string());
    return ok;
}

SmtpMailer::SmtpMailer(std::string url, std::string user, std::string password, std::string from)
    : url_(std::move(url)), user_(std::move(user)), password_(std::move(password)), from_(std::move(from)) {
    InitCurlOnce();
}

bool SmtpMailer::Send(const MailMessage& message) {
    struct Upload {
        std::string text;
        size_t sent = 0;
    } upload{FormatMail(from_, message)};
    // libcurl calls this repeatedly until it returns 0, which means the end of the mail. With 1000
    // bytes of text and room for 600, the calls return 600, 400 and 0.
    auto read = [](char* buffer, size_t size, size_t count, void* user) -> size_t {
        auto* up = static_cast<Upload*>(user);
        size_t n = std::min(size * count, up->text.size() - up->sent);
        std::memcpy(buffer, up->text.data() + up->sent, n);
        up->sent += n;
        return n;
    };
    CURL* curl = curl_easy_init();
    if (!curl) return false;
    // The envelope takes the address alone, while the From header in the text keeps the display
    // name.
    std::string from = Angled(BareAddress(from_));
    std::string to = Angled(OneLine(message.to));
    // libcurl keeps only a pointer to this list, unlike the string options, which it copies; so it
    // is freed after the transfer.
    curl_slist* recipients = curl_slist_append(nullptr, to.c_str());
    curl_easy_setopt(curl, CURLOPT_URL, url_.c_str());
    if (!user_.empty()) {
        curl_easy_setopt(curl, CURLOPT_USERNAME, user_.c_str());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, password_.c_str());
    }
    curl_easy_setopt(curl, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_TRY));
    curl_easy_setopt(curl, CURLOPT_MAIL_FROM, from.c_str());
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, recipients);
    // The plus turns the lambda into a plain function pointer, which a variadic call such as
    // curl_easy_setopt needs.
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, +read);
    curl_easy_setopt(curl, CURLOPT_READDATA, &upload);
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    // The game gives up on its request after 10 s, so the answer has to be back before that.
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 8L);
    // Keeps libcurl from using signals for its timeouts, which isn't safe with several threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    CURLcode rc = curl_easy_perform(curl);
    curl_slist_free_all(recipients);
    curl_easy_cleanup(curl);
    if (rc != CURLE_OK) engine::Log::Warn(std::string("mail could not be sent: ") + curl_easy_strerror(rc));
    return rc == CURLE_OK;
}

}  // namespace server
