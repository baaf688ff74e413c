/*
 * Counts free uses per local day and enforces a pause between them, with its state in three keys
 * of the settings store. WhyNot checks the daily limit first and the pause second, and TryUse asks
 * it before it writes anything. Nothing resets the count at midnight: it is ignored once the
 * stored date differs from today's.
 */
#include "progression/rally_service.h"

#include <algorithm>
#include <charconv>

namespace progression {

namespace {
constexpr const char* DayKey = "bm_rally_day";
constexpr const char* CountKey = "bm_rally_count";
constexpr const char* LastKey = "bm_rally_last";

// Empty or damaged text reads as 0, a time so long ago that SecondsToWait asks for no wait.
std::int64_t ReadInt64(const std::string& text) {
    std::int64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size() ? value : 0;
}
}  // namespace

RallyService::RallyService(engine::KeyValueStore& store, const engine::Clock& clock)
    : store_(store), clock_(clock) {}

std::string RallyService::Today() const {
    return engine::LocalDate(clock_);
}

std::int64_t RallyService::NowUnix() const {
    return engine::UnixSeconds(clock_.Now());
}

int RallyService::UsedToday() const {
    if (store_.GetString(DayKey) != Today()) return 0;
    return static_cast<int>(store_.GetInt(CountKey));
}

int RallyService::LeftToday() const {
    return std::max(0, DailyLimit - UsedToday());
}

std::int64_t RallyService::SecondsToWait() const {
    std::int64_t last = ReadInt64(store_.GetString(LastKey));
    std::int64_t now = NowUnix();
    // A last use in the future means the clock was moved back; waiting for it would lock Rally Call out.
    // (Compared before adding so a wild stored number cannot overflow.)
    if (last > now || last <= now - CooldownSeconds) return 0;
    // A last use at 1000 and a present time of 1060 leave 1000 + 180 - 1060 = 120 seconds.
    return last + CooldownSeconds - now;
}

std::optional<std::string> RallyService::WhyNot() const {
    if (UsedToday() >= DailyLimit) {
        return "You have used all " + std::to_string(DailyLimit) + " Rally Calls today. More tomorrow!";
    }
    if (std::int64_t wait = SecondsToWait(); wait >= 1) return "Rally Call is ready again in " + Clock(wait);
    return std::nullopt;
}

bool RallyService::TryUse() {
    if (WhyNot()) return false;
    // Read before DayKey is written: after that, a count left from an earlier day would pass for
    // today's.
    int used = UsedToday();
    store_.SetString(DayKey, Today());
    store_.SetInt(CountKey, used + 1);
    store_.SetString(LastKey, std::to_string(NowUnix()));
    store_.Flush();
    return true;
}

std::string RallyService::Clock(std::int64_t seconds) {
    std::int64_t rest = seconds % 60;
    return std::to_string(seconds / 60) + ":" + (rest < 10 ? "0" : "") + std::to_string(rest);
}

}  // namespace progression
