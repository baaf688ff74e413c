// The scenes the program can start. To add a mode: write its start function (in its own file when it
// is more than a few lines) and add one row to the table below; the flag, its help line and the
// "only one mode at a time" rule come with it.
#include "app.h"
#include "engine/settings_file.h"
#include "game_scene.h"

namespace app {

// ui_gallery_scene.cpp
bool StartUiGallery(App& app, std::string& error);
// script_scene.cpp
bool StartScript(App& app, std::string& error);
// kit_gallery_scene.cpp
bool StartKitGallery(App& app, std::string& error);

namespace {

// The game: the intro video, then the title over the current level's island.
bool StartGame(App& app, std::string&) {
    auto scene = GameScene::Start(app.Loop(), engine::SettingsStoreFile(), true, true, app.Opts().server);
    app.OnShutdown([scene] { return scene->Shutdown(); });
    return true;
}

}  // namespace

const std::vector<Scene>& Scenes() {
    static const std::vector<Scene> scenes = {
        {"", "", "the game", StartGame},
        {"--ui-gallery", "", "show every interface component", StartUiGallery},
        {"--kit-gallery", "", "show the game's UI kit, every sprite and the effects", StartKitGallery},
        {"--script", "FILE", "play the game from a script of taps, drags, keys, waits and checks",
         StartScript, true},
    };
    return scenes;
}

}  // namespace app
