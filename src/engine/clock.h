#pragma once
#include <chrono>
#include <cstdint>
#include <string>

namespace engine {

using TimePoint = std::chrono::system_clock::time_point;

// Wall-clock time, injectable so tests can move it (forward, back, across midnight).
class Clock {
  public:
    virtual ~Clock() = default;
    virtual TimePoint Now() const = 0;
    // Minutes the local time is ahead of UTC at `when` (negative west of Greenwich).
    virtual int UtcOffsetMinutes(TimePoint when) const = 0;
};

class SystemClock final : public Clock {
  public:
    TimePoint Now() const override;
    int UtcOffsetMinutes(TimePoint when) const override;
};

// A clock that stays where a test puts it.
class FixedClock final : public Clock {
  public:
    explicit FixedClock(TimePoint now = {}, int offsetMinutes = 0) : now_(now), offset_(offsetMinutes) {}
    TimePoint Now() const override { return now_; }
    int UtcOffsetMinutes(TimePoint) const override { return offset_; }
    void Set(TimePoint now) { now_ = now; }
    void SetUnix(std::int64_t seconds) { now_ = TimePoint(std::chrono::seconds(seconds)); }
    void Advance(std::chrono::seconds by) { now_ += by; }
    void SetOffsetMinutes(int minutes) { offset_ = minutes; }

  private:
    TimePoint now_;
    int offset_;
};

// The clock of the process; services hold a Clock& so tests can hand them a FixedClock instead.
const Clock& DefaultClock();

std::int64_t UnixSeconds(TimePoint when);
std::int64_t UnixMilliseconds(TimePoint when);
// The local calendar date of `when` as "yyyy-MM-dd".
std::string LocalDate(const Clock& clock, TimePoint when);
std::string LocalDate(const Clock& clock);
// "yyyy-MM-dd" of `when` in UTC.
std::string UtcDate(TimePoint when);
// Day and short English month of the local date, "5 Mar".
std::string DayAndShortMonth(const Clock& clock, TimePoint when);
// The local time zone's id ("Europe/Berlin"), or "UTC" when the system does not say.
std::string TimeZoneId();
// Parses an ISO 8601 UTC time ("2026-03-05T10:00:00Z" or a plain date). False for bad text and for a
// day that does not exist ("2026-02-31"), with `error` saying which it was.
bool ParseIsoUtc(const std::string& text, TimePoint& out, std::string& error);
bool ParseIsoUtc(const std::string& text, TimePoint& out);
// Formats as "2026-03-05T10:00:00Z".
std::string FormatIsoUtc(TimePoint when);

}  // namespace engine
