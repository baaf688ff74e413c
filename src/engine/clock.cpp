#include "engine/clock.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>

namespace engine {
namespace {

// Civil date from days since 1970-01-01 (Howard Hinnant's algorithm), independent of the C library.
void CivilFromDays(std::int64_t z, int& y, unsigned& m, unsigned& d) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

std::int64_t DaysFromCivil(int y, unsigned m, unsigned d) {
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

struct Civil {
    int year;
    unsigned month, day, hour, minute, second;
};

Civil ToCivil(std::int64_t unixSeconds) {
    std::int64_t days = FloorDiv(unixSeconds, 86400);
    std::int64_t rest = unixSeconds - days * 86400;
    Civil c{};
    CivilFromDays(days, c.year, c.month, c.day);
    c.hour = static_cast<unsigned>(rest / 3600);
    c.minute = static_cast<unsigned>(rest / 60 % 60);
    c.second = static_cast<unsigned>(rest % 60);
    return c;
}

std::string FormatDate(const Civil& c) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", c.year, c.month, c.day);
    return buf;
}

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
    return FormatDate(LocalCivil(clock, when));
}
std::string LocalDate(const Clock& clock) {
    return LocalDate(clock, clock.Now());
}
std::string UtcDate(TimePoint when) {
    return FormatDate(ToCivil(UnixSeconds(when)));
}

std::string DayAndShortMonth(const Clock& clock, TimePoint when) {
    static const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                    "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    Civil c = LocalCivil(clock, when);
    return std::to_string(c.day) + " " + kMonths[c.month - 1];
}

std::string TimeZoneId() {
    if (const char* tz = std::getenv("TZ"); tz && *tz) return *tz == ':' ? tz + 1 : tz;
    std::ifstream file("/etc/timezone");
    std::string id;
    if (file >> id && !id.empty()) return id;
    std::error_code ec;
    auto target = std::filesystem::read_symlink("/etc/localtime", ec).string();
    if (auto at = target.find("zoneinfo/"); !ec && at != std::string::npos) return target.substr(at + 9);
    return "UTC";
}

bool ParseIsoUtc(const std::string& text, TimePoint& out) {
    int y = 0;
    unsigned mo = 0, d = 0, h = 0, mi = 0, s = 0;
    int n = std::sscanf(text.c_str(), "%d-%u-%uT%u:%u:%u", &y, &mo, &d, &h, &mi, &s);
    if (n != 3 && n != 6) return false;
    if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 60) return false;
    std::int64_t seconds = DaysFromCivil(y, mo, d) * 86400 + h * 3600 + mi * 60 + s;
    out = TimePoint(std::chrono::seconds(seconds));
    return true;
}

std::string FormatIsoUtc(TimePoint when) {
    Civil c = ToCivil(UnixSeconds(when));
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02u:%02u:%02uZ", c.year, c.month, c.day, c.hour, c.minute,
                  c.second);
    return buf;
}

}  // namespace engine
