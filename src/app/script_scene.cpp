// brakmoor --script FILE: the game driven by a play-test script (see script.h for the commands).
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "app.h"
#include "engine/settings_file.h"
#include "game_scene.h"
#include "script.h"
#include "script_driver.h"

namespace app {

bool StartScript(App& app, std::string& error) {
    const std::string& file = app.Opts().sceneValue;
    std::ifstream in(file);
    // A folder opens as a stream that reads nothing, which would run an empty script and exit 0.
    std::error_code ec;
    if (!in || std::filesystem::is_directory(file, ec)) {
        error = "cannot read the script " + file + (in ? ": it is a folder" : "");
        app.SetExitStatus(2);
        return false;
    }
    std::stringstream text;
    text << in.rdbuf();
    ScriptError bad;
    auto commands = ParseScript(text.str(), bad);
    if (!commands) {
        error = file + ":" + std::to_string(bad.line) + ": " + bad.message;
        app.SetExitStatus(2);
        return false;
    }

    engine::FrameLoop& loop = app.Loop();
    // Headless, only the script's screenshots are drawn: software drawing is most of a frame's cost.
    const bool draw = !app.Opts().headless || !app.Opts().screenshot.empty();
    auto scene = GameScene::Start(loop, engine::SettingsStoreFile(), draw, false, app.Opts().server);
    app.OnShutdown([scene] { return scene->Shutdown(); });
    auto driver =
        std::make_shared<ScriptDriver>(std::move(*commands), file, *scene, loop, [&app](int status) {
            app.SetExitStatus(status);
            app.Loop().Quit();
        });
    ScriptDriver::Attach(std::move(driver), loop);
    return true;
}

}  // namespace app
