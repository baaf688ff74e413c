#pragma once
// What one WebSocket may send, counted frame by frame: every frame (pings, pongs, fragments and
// empty ones too) and every byte spends from a bucket that refills each second. The session's message
// rate counts whole messages only, so without this a stream of cheap frames would cost the client
// nothing and the socket's thread everything.
#include <chrono>
#include <cstddef>

namespace server::transport {

struct FrameLimits {
    double framesPerSecond = 200;
    double frameBurst = 400;
    double bytesPerSecond = 20 * 64 * 1024;
    double byteBurst = 40 * 64 * 1024;
};

class FrameBudget {
  public:
    using Clock = std::chrono::steady_clock;
    // Within: read on. Wait: read nothing more until Refilled(). Close: the socket keeps exceeding it.
    enum class Verdict { Within, Wait, Close };
    // Waits a socket may need before it is closed; an honest game never needs one.
    static constexpr int WaitsAllowed = 3;

    FrameBudget(const FrameLimits& limits, Clock::time_point now);
    Verdict Spend(std::size_t frames, std::size_t bytes, Clock::time_point now);
    // When both buckets are back to empty-but-not-owing, after a Wait.
    Clock::time_point Refilled() const;

  private:
    void Refill(Clock::time_point now);

    FrameLimits limits_;
    double frames_, bytes_;  // what is left; below 0 when overdrawn
    Clock::time_point at_;
    int waits_ = 0;
};

}  // namespace server::transport
