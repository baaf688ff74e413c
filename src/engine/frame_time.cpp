/*
 * Moves the real and the scaled clock forward together and holds the instance the process shares.
 */
#include "engine/frame_time.h"

namespace engine {

void FrameTime::Advance(double realStep) {
    // A negative step counts as zero, so neither clock runs backwards.
    if (realStep < 0) realStep = 0;
    unscaledDelta_ = realStep;
    delta_ = realStep * timeScale_;
    realTime_ += unscaledDelta_;
    gameTime_ += delta_;
    ++frames_;
}

FrameTime& Time() {
    static FrameTime time;
    return time;
}

}  // namespace engine
