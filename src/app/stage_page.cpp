/*
 * Runs one interface stage in the frame loop by replacing its event, update and draw callbacks.
 * The callbacks share ownership of the stage, and the draw callback that of the renderer, so both
 * outlive the call that made them.
 */
#include "stage_page.h"

#include <memory>

#include "engine/frame_time.h"
#include "engine/ui/renderer.h"

namespace app {

void ShowStagePage(engine::FrameLoop& loop, const std::function<void(engine::ui::Stage&)>& build,
                   SDL_Color background) {
    auto stage = std::make_shared<engine::ui::Stage>();
    auto renderer = std::make_shared<engine::ui::Renderer>(loop.Renderer());
    auto fitScreen = [&loop, stage] {
        int width = 0, height = 0, windowWidth = 0, windowHeight = 0;
        loop.OutputSize(width, height);
        stage->SetScreenSize(width, height);
        SDL_GetWindowSize(loop.Window(), &windowWidth, &windowHeight);
        // Converts window coordinates to output pixels: a window 800 wide with an output of 1600
        // gives 2. A zero window size keeps the previous scale and avoids dividing by zero.
        if (windowWidth > 0 && windowHeight > 0)
            stage->Events().PointerScale = {static_cast<float>(width) / windowWidth,
                                            static_cast<float>(height) / windowHeight};
    };
    fitScreen();
    build(*stage);
    loop.OnEvent = [stage](const SDL_Event& event) { stage->Events().HandleSdlEvent(event); };
    loop.OnUpdate = [stage, fitScreen] {
        // Repeated per frame, so a resized window is picked up before the update.
        fitScreen();
        stage->Update(engine::Time().DeltaTime(), engine::Time().UnscaledDeltaTime());
    };
    loop.OnDraw = [stage, renderer, background](SDL_Renderer*) {
        // After the routines, so effects started this frame are laid out before they are drawn.
        stage->FinishFrame();
        renderer->SetClearColor({background.r, background.g, background.b, 255});
        return renderer->DrawChanges(*stage);
    };
}

}  // namespace app
