/*
 * Refills buckets without a timer: a key's tokens are worked out from the time since its last
 * refill when Take or Has looks at it. Both hold lock_ throughout, which Refilled and ForgetFull
 * rely on.
 */
#include "server/core/rate_limit.h"

#include <algorithm>
#include <chrono>

namespace server {

double RateLimiter::Now() const {
    return std::chrono::duration<double>(clock_.Now().time_since_epoch()).count();
}

RateLimiter::Bucket& RateLimiter::Refilled(const std::string& key, double now) {
    auto [it, added] = buckets_.try_emplace(key, Bucket{limit_.burst, now});
    Bucket& bucket = it->second;
    double elapsed = std::max(0.0, now - bucket.at);
    // At 10 a minute, 30 seconds add 10 * 30 / 60 = 5 tokens, capped at the burst. A clock that
    // steps back adds none.
    bucket.tokens = std::min(limit_.burst, bucket.tokens + elapsed * limit_.perMinute / 60);
    bucket.at = now;
    return bucket;
}

void RateLimiter::ForgetFull(double now) {
    // A full bucket holds nothing a fresh one would not, so only keys still refilling are kept.
    std::erase_if(buckets_, [&](const auto& entry) {
        const Bucket& b = entry.second;
        return b.tokens + (now - b.at) * limit_.perMinute / 60 >= limit_.burst;
    });
    // Waiting for twice the survivors keeps sweeps rare: 3000 keys left put the next one at 6000.
    sweepAt_ = std::max<size_t>(1024, buckets_.size() * 2);
}

bool RateLimiter::Take(const std::string& key) {
    std::lock_guard guard(lock_);
    double now = Now();
    if (buckets_.size() >= sweepAt_) ForgetFull(now);
    Bucket& bucket = Refilled(key, now);
    if (bucket.tokens < 1) return false;
    bucket.tokens -= 1;
    return true;
}

bool RateLimiter::Has(const std::string& key) {
    std::lock_guard guard(lock_);
    auto it = buckets_.find(key);
    return it == buckets_.end() || Refilled(key, Now()).tokens >= 1;
}

}  // namespace server
