/*
 * Turns repeated fault reports into at most one log line a minute per object, counting those held
 * back under its lock.
 */
#include "server/core/throttled_warning.h"

#include "engine/log.h"
#include "server/core/log_text.h"

namespace server {

void ThrottledWarning::Report(const std::string& cause) {
    std::string line;
    {
        std::lock_guard guard(lock_);
        auto now = std::chrono::steady_clock::now();
        if (reported_ && now - last_ < std::chrono::minutes(1)) {
            ++since_;
            return;
        }
        line = LogText(cause, 1000);  // causes may quote what a client sent
        if (since_ > 0) line += " (and " + std::to_string(since_) + " more time(s) in the last minute)";
        reported_ = true;
        last_ = now;
        since_ = 0;
    }
    // Logged after the lock is released, so a slow write does not hold up other reporters.
    engine::Log::Warn(line);
}

}  // namespace server
