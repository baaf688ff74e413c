#pragma once
#include <functional>

namespace engine {

// Hands the frames to the page: from now on `frame` runs once per animation frame, for as long as the
// page is open. It does not return: the browser owns the loop, and what lives on the caller's stack
// stays as it is.
void RunOnAnimationFrames(std::function<void()> frame);

}  // namespace engine
