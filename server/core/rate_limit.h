#pragma once
// Token buckets by key (a user id, a client address, or one key for everyone): each key may act
// `burst` times at once and then `perMinute` times a minute. Keys that have refilled are forgotten, so
// the table stays as small as the set of keys that acted lately.
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

#include "engine/clock.h"

namespace server {

struct RateLimit {
    double perMinute = 10;
    double burst = 10;
};

class RateLimiter {
  public:
    RateLimiter(RateLimit limit, const engine::Clock& clock) : limit_(limit), clock_(clock) {}

    // Takes one token of `key`; false (and nothing taken) when it has none left.
    bool Take(const std::string& key);
    // Whether `key` has a token left, without taking it.
    bool Has(const std::string& key);

  private:
    struct Bucket {
        double tokens = 0;
        double at = 0;  // seconds of the last refill
    };
    Bucket& Refilled(const std::string& key, double now);
    void ForgetFull(double now);
    double Now() const;

    RateLimit limit_;
    const engine::Clock& clock_;
    std::mutex lock_;
    std::unordered_map<std::string, Bucket> buckets_;
    size_t sweepAt_ = 1024;
};

}  // namespace server
