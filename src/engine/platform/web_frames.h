#pragma once
#include <functional>

namespace engine {

// Hands the frames to the page: from now on `frame` runs once per animation frame until it returns
// false, and then the page keeps showing the last one. It does not return: the browser owns the loop,
// and what lives on the caller's stack is gone. The page counts the frames (Module.brakmoorFrames),
// notes when the first was done (Module.brakmoorFirstFrameAt) and marks the end
// (Module.brakmoorStopped), for whoever watches it from outside.
void RunOnAnimationFrames(std::function<bool()> frame);

}  // namespace engine
