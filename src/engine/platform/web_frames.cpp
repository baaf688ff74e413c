#include "engine/platform/web_frames.h"

#include <emscripten.h>

namespace engine {
namespace {

std::function<void()>& Frame() {
    static std::function<void()> frame;
    return frame;
}

void RunFrame() {
    Frame()();
}

}  // namespace

void RunOnAnimationFrames(std::function<void()> frame) {
    Frame() = std::move(frame);
    // 0 frames a second: the browser's animation frames, which stop while the page is hidden.
    emscripten_set_main_loop(RunFrame, 0, 1);
}

}  // namespace engine
