/*
 * Turns a moment into a season by whole 30-day steps from the first start.
 */
#include "server/social/seasons.h"

namespace server {

SeasonCalendar::Season SeasonCalendar::At(std::int64_t now) const {
    // Without the test, a moment long before the first start would give a negative index.
    std::int64_t index = now < firstStart_ ? 0 : (now - firstStart_) / Length;
    std::int64_t started = firstStart_ + index * Length;
    return {static_cast<int>(index + 1), started, started + Length};
}

int SeasonCalendar::DaysLeft(const Season& season, std::int64_t now) {
    std::int64_t left = season.ends - now;
    // One second left gives 86400 / 86400 = 1 day; 86401 seconds give 2.
    return left <= 0 ? 0 : static_cast<int>((left + 86399) / 86400);
}

}  // namespace server
