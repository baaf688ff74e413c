/*
 * Keeps two buckets, frames and bytes, that refill with elapsed time up to their bursts. Spend
 * charges what was already read, so a balance may go negative, and Refilled turns that debt into a
 * resume time.
 */
#include "server/net/frame_budget.h"

#include <algorithm>

namespace server::transport {

FrameBudget::FrameBudget(const FrameLimits& limits, Clock::time_point now)
    : limits_(limits), frames_(limits.frameBurst), bytes_(limits.byteBurst), at_(now) {}

void FrameBudget::Refill(Clock::time_point now) {
    double seconds = std::chrono::duration<double>(now - at_).count();
    if (seconds <= 0) return;
    at_ = now;
    frames_ = std::min(limits_.frameBurst, frames_ + seconds * limits_.framesPerSecond);
    bytes_ = std::min(limits_.byteBurst, bytes_ + seconds * limits_.bytesPerSecond);
}

FrameBudget::Verdict FrameBudget::Spend(std::size_t frames, std::size_t bytes, Clock::time_point now) {
    Refill(now);
    frames_ -= static_cast<double>(frames);
    bytes_ -= static_cast<double>(bytes);
    if (frames_ >= 0 && bytes_ >= 0) return Verdict::Within;
    // Owing more than a whole burst is no burst; and one that has had to wait before keeps doing it.
    if (frames_ < -limits_.frameBurst || bytes_ < -limits_.byteBurst || ++waits_ > WaitsAllowed)
        return Verdict::Close;
    return Verdict::Wait;
}

FrameBudget::Clock::time_point FrameBudget::Refilled() const {
    // The slower bucket decides: 100 frames owed at 200 a second take half a second.
    double seconds = std::max(-frames_ / limits_.framesPerSecond, -bytes_ / limits_.bytesPerSecond);
    return at_ + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(std::max(0.0, seconds)));
}

}  // namespace server::transport
