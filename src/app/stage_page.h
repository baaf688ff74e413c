#pragma once
// A page of the interface layer shown in the window: events, per-frame update, layout and drawing.
#include <SDL.h>

#include <functional>

#include "engine/platform/frame_loop.h"
#include "engine/ui/stage.h"

namespace app {

// Builds the page with `build` and wires the frame loop to it; the screen is cleared to `background`.
void ShowStagePage(engine::FrameLoop& loop, const std::function<void(engine::ui::Stage&)>& build,
                   SDL_Color background);

}  // namespace app
