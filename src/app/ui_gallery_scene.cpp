// --ui-gallery: every interface component on one page, to look at the interface layer.
#include <SDL.h>

#include <memory>

#include "app.h"
#include "engine/frame_time.h"
#include "engine/ui/gallery.h"
#include "engine/ui/renderer.h"

namespace app {

bool StartUiGallery(App& app, std::string&) {
    engine::FrameLoop& loop = app.Loop();
    auto stage = std::make_shared<engine::ui::Stage>();
    auto renderer = std::make_shared<engine::ui::Renderer>(loop.Renderer());
    auto fitScreen = [&loop, stage] {
        int width = 0, height = 0, windowWidth = 0, windowHeight = 0;
        loop.OutputSize(width, height);
        stage->SetScreenSize(width, height);
        SDL_GetWindowSize(loop.Window(), &windowWidth, &windowHeight);
        if (windowWidth > 0 && windowHeight > 0)
            stage->Events().PointerScale = {static_cast<float>(width) / windowWidth,
                                            static_cast<float>(height) / windowHeight};
    };
    fitScreen();
    engine::ui::BuildGallery(*stage);
    loop.OnEvent = [stage](const SDL_Event& event) { stage->Events().HandleSdlEvent(event); };
    loop.OnUpdate = [stage, fitScreen] {
        fitScreen();
        stage->Update(engine::Time().DeltaTime(), engine::Time().UnscaledDeltaTime());
    };
    loop.OnDraw = [stage, renderer](SDL_Renderer* sdl) {
        stage->FinishFrame();
        SDL_SetRenderDrawColor(sdl, 0, 0, 0, 255);
        SDL_RenderClear(sdl);
        renderer->Draw(*stage);
    };
    return true;
}

}  // namespace app
