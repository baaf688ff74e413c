#pragma once
#include <unistd.h>

#include <chrono>
#include <functional>

namespace test_support {

// Runs `frame` until `done` holds, for at most `seconds` of wall-clock time: a server answers in its own
// time, however fast frames run. A short nap between frames keeps a waiting test off the processor.
inline bool WaitFor(const std::function<bool()>& done, const std::function<void()>& frame, double seconds = 15) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(long(seconds * 1000));
    while (!done()) {
        if (std::chrono::steady_clock::now() > giveUp) return false;
        frame();
        ::usleep(500);
    }
    return true;
}

}  // namespace test_support
