#pragma once
#include <cstdint>

namespace server {

// Seasons of 30 days, numbered from 1, the first beginning at a fixed date.
class SeasonCalendar {
  public:
    static constexpr std::int64_t Length = 30 * 86400;

    explicit SeasonCalendar(std::int64_t firstStart) : firstStart_(firstStart) {}

    struct Season {
        int number = 0;
        std::int64_t started = 0;
        std::int64_t ends = 0;
    };
    // The season running at `now`; before the first start, season 1 (it has not begun yet).
    Season At(std::int64_t now) const;
    // Whole days left, rounded up, so the last hours still show "1 day".
    static int DaysLeft(const Season& season, std::int64_t now);

  private:
    std::int64_t firstStart_;
};

}  // namespace server
