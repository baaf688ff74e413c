#include "engine/platform/web_frames.h"

#include <emscripten.h>

namespace engine {
namespace {

std::function<bool()>& Frame() {
    static std::function<bool()> frame;
    return frame;
}

void RunFrame() {
    const bool more = Frame()();
    // When the first frame was done, in the page's clock (milliseconds from the start of its loading).
    EM_ASM({
        Module.brakmoorFrames = (Module.brakmoorFrames || 0) + 1;
        if (Module.brakmoorFrames === 1) Module.brakmoorFirstFrameAt = performance.now();
    });
    if (more) return;
    emscripten_cancel_main_loop();
    EM_ASM({ Module.brakmoorStopped = true; });
}

}  // namespace

void RunOnAnimationFrames(std::function<bool()> frame) {
    Frame() = std::move(frame);
    // 0 frames a second: the browser's animation frames, which stop while the page is hidden.
    emscripten_set_main_loop(RunFrame, 0, 1);
}

}  // namespace engine
