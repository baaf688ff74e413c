// The scenes the program can start. To add a mode: write its start function (in its own file when it
// is more than a few lines) and add one row to the table below; the flag, its help line and the
// "only one mode at a time" rule come with it.
#include <SDL.h>

#include "app.h"

namespace app {

// ui_gallery_scene.cpp
bool StartUiGallery(App& app, std::string& error);

namespace {

// The game. For now a plain sea; the menus and the battle take over this scene as they arrive.
bool StartGame(App& app, std::string&) {
    app.Loop().OnDraw = [](SDL_Renderer* renderer) {
        SDL_SetRenderDrawColor(renderer, 0x2E, 0x86, 0xAB, 255);  // the sea
        SDL_RenderClear(renderer);
    };
    return true;
}

}  // namespace

const std::vector<Scene>& Scenes() {
    static const std::vector<Scene> scenes = {
        {"", "", "the game", StartGame},
        {"--ui-gallery", "", "show every interface component", StartUiGallery},
        // {"--script", "FILE", "run a scripted session from FILE", StartScript},
    };
    return scenes;
}

}  // namespace app
