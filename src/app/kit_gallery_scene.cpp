// --kit-gallery: the game's UI kit, every sprite and the effects in flight on one page.
#include <SDL.h>

#include <memory>

#include "app.h"
#include "engine/frame_time.h"
#include "engine/ui/renderer.h"
#include "engine/ui/stage.h"
#include "presentation/kit_gallery.h"
#include "presentation/palette.h"
#include "presentation/sfx.h"

namespace app {

bool StartKitGallery(App& app, std::string&) {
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
    presentation::Sfx::Init();  // the buttons tick when pressed
    presentation::BuildKitGallery(*stage);
    loop.OnEvent = [stage](const SDL_Event& event) { stage->Events().HandleSdlEvent(event); };
    loop.OnUpdate = [stage, fitScreen] {
        fitScreen();
        stage->Update(engine::Time().DeltaTime(), engine::Time().UnscaledDeltaTime());
    };
    loop.OnDraw = [stage, renderer](SDL_Renderer* sdl) {
        // After the routines, so the effects started this frame are laid out before they are drawn.
        stage->FinishFrame();
        const presentation::Color sea = presentation::Palette::Sea;
        SDL_SetRenderDrawColor(sdl, static_cast<Uint8>(sea.r * 255), static_cast<Uint8>(sea.g * 255),
                               static_cast<Uint8>(sea.b * 255), 255);
        SDL_RenderClear(sdl);
        renderer->Draw(*stage);
    };
    return true;
}

}  // namespace app
