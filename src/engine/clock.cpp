/*
 * Converts between time points and calendar text, in UTC or local time. Formatting floors a time
 * point to whole Unix seconds, splits them into a date and a time of day, and prints the parts.
 * The local forms first shift the seconds by the clock's offset at that moment, so one splitting
 * step serves both. Parsing goes the other way and sets its result only once the checks have
 * passed.
 */
#include "engine/clock.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>

namespace engine {
namespace {

using std::chrono::days;
constexpr const char* kMonthNames[] = {"January", "February", "March",     "April",   "May",      "June",
                                       "July",    "August",   "September", "October", "November", "December"};
using std::chrono::sys_days;
using std::chrono::sys_seconds;
using std::chrono::year_month_day;

struct Civil {
    year_month_day date;
    std::chrono::hh_mm_ss<std::chrono::seconds> time;
};

// Flooring to the day, where a plain division would round towards zero, keeps the time of day
// non-negative before 1970: -1 gives 1969-12-31 and 23:59:59.
Civil ToCivil(std::int64_t unixSeconds) {
    const sys_seconds when{std::chrono::seconds(unixSeconds)};
    const sys_days day = std::chrono::floor<days>(when);
    return {year_month_day(day), std::chrono::hh_mm_ss(when - day)};
}

std::string FormatDate(const year_month_day& date) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", int(date.year()), unsigned(date.month()),
                  unsigned(date.day()));
    return buf;
}

// The shifted count no longer names the real moment; it serves only to read off local calendar
// fields. An offset of 120 minutes adds 7200 seconds.
Civil LocalCivil(const Clock& clock, TimePoint when) {
    return ToCivil(UnixSeconds(when) + std::int64_t{clock.UtcOffsetMinutes(when)} * 60);
}

}  // namespace

TimePoint SystemClock::Now() const {
    return std::chrono::system_clock::now();
}

int SystemClock::UtcOffsetMinutes(TimePoint when) const {
    std::time_t t = std::chrono::system_clock::to_time_t(when);
    std::tm local{};
    localtime_r(&t, &local);
    // tm_gmtoff is in seconds east of UTC and includes any daylight saving in force at `when`, so
    // the offset has to be asked for per moment.
    return static_cast<int>(local.tm_gmtoff / 60);
}

const Clock& DefaultClock() {
    static SystemClock clock;
    return clock;
}

std::int64_t UnixSeconds(TimePoint when) {
    return std::chrono::floor<std::chrono::seconds>(when.time_since_epoch()).count();
}

std::int64_t UnixMilliseconds(TimePoint when) {
    return std::chrono::floor<std::chrono::milliseconds>(when.time_since_epoch()).count();
}

std::string LocalDate(const Clock& clock, TimePoint when) {
    return FormatDate(LocalCivil(clock, when).date);
}
std::string LocalDate(const Clock& clock) {
    return LocalDate(clock, clock.Now());
}
std::string UtcDate(TimePoint when) {
    return FormatDate(ToCivil(UnixSeconds(when)).date);
}

std::string DayAndShortMonth(const Clock& clock, TimePoint when) {
    static const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                    "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const year_month_day date = LocalCivil(clock, when).date;
    return std::to_string(unsigned(date.day())) + " " + kMonths[unsigned(date.month()) - 1];
}

std::string TimeZoneId() {
    // A set TZ overrides the system files, as it does for the C library, whose optional leading
    // ':' is dropped here; an empty TZ counts as unset.
    if (const char* tz = std::getenv("TZ"); tz && *tz) return *tz == ':' ? tz + 1 : tz;
    std::ifstream file("/etc/timezone");
    std::string id;
    if (file >> id && !id.empty()) return id;
    std::error_code ec;
    auto target = std::filesystem::read_symlink("/etc/localtime", ec).string();
    // The nine characters of "zoneinfo/" are skipped, so a link to
    // /usr/share/zoneinfo/Europe/Berlin gives "Europe/Berlin".
    if (auto at = target.find("zoneinfo/"); !ec && at != std::string::npos) return target.substr(at + 9);
    return "UTC";
}

bool ParseIsoUtc(const std::string& text, TimePoint& out, std::string& error) {
    int y = 0;
    unsigned mo = 0, d = 0, h = 0, mi = 0, s = 0;
    // The count of fields read tells the forms apart: 3 is a plain date, whose time stays at
    // midnight, and 6 a full time; 4 or 5 means a time cut short, which is refused.
    int n = std::sscanf(text.c_str(), "%d-%u-%uT%u:%u:%u", &y, &mo, &d, &h, &mi, &s);
    if ((n != 3 && n != 6) || y < 0 || y > 9999 || mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 ||
        mi > 59 || s > 60) {
        error = "\"" + text + "\" is not a date like 2026-01-01 or a time like 2026-01-01T10:00:00Z";
        return false;
    }
    // A TimePoint counts nanoseconds in 64 bits, from late 1677 to early 2262: a time outside the whole
    // years between would overflow into another one.
    if (y < 1678 || y > 2261) {
        error = "\"" + text + "\" is outside the years this clock can count (1678 to 2261)";
        return false;
    }
    // A day past the end of its month would otherwise roll over into the next one.
    const year_month_day date{std::chrono::year(y), std::chrono::month(mo), std::chrono::day(d)};
    if (!date.ok()) {
        // Works out the month's real length for the message: "2026-02-31" is answered with
        // "February 2026 has 28 days".
        const std::chrono::year_month_day_last last{date.year() / date.month() / std::chrono::last};
        error = "\"" + text + "\" names a day that does not exist: " + kMonthNames[mo - 1] + " " +
                std::to_string(y) + " has " + std::to_string(unsigned(last.day())) + " days";
        return false;
    }
    // A second of 60, allowed for leap seconds, carries over: 23:59:60 becomes midnight of the
    // next day.
    out = sys_days(date) + std::chrono::hours(h) + std::chrono::minutes(mi) + std::chrono::seconds(s);
    return true;
}

bool ParseIsoUtc(const std::string& text, TimePoint& out) {
    std::string error;
    return ParseIsoUtc(text, out, error);
}

std::string FormatIsoUtc(TimePoint when) {
    const Civil c = ToCivil(UnixSeconds(when));
    char buf[32];
    std::snprintf(buf, sizeof buf, "%sT%02d:%02d:%02dZ", FormatDate(c.date).c_str(),
                  int(c.time.hours().count()), int(c.time.minutes().count()), int(c.time.seconds().count()));
    return buf;
}

}  // namespace engine
