#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/platform/frame_loop.h"
#include "online/server_config.h"

namespace app {

// What the command line asked for.
struct Options {
    std::string screenshot;  // --screenshot PATH: render headless, write the last frame, exit
    long long frames = -1;   // --frames N; -1 when not given (60 for headless runs, endless otherwise)
    int width = 540, height = 960;
    bool sizeGiven = false;  // --size: the window takes exactly that size
    bool headless = false;
    bool realtime = false;  // --realtime: a headless run paced to the wall clock
    bool fixedStep = false;  // --fixed-step: a window's frames advance time as a headless run's do
    engine::RendererChoice renderer = engine::RendererChoice::Automatic;  // --renderer software|gpu
    std::string scene;       // the flag of the chosen scene ("" for the game itself)
    std::string sceneValue;  // its value, for scenes whose flag takes one (--script FILE)
    online::ServerOverrides server;  // --server URL, --offline
};

class App;

// A way the program can start: the game itself, a gallery, a script run... Each one but the game is
// chosen by its own flag. `start` wires the frame loop's callbacks (capturing whatever state it needs)
// and returns false with a one-line `error` when it cannot start.
struct Scene {
    std::string flag;       // "--ui-gallery"; empty for the default scene, the game
    std::string valueName;  // "FILE" when the flag takes a value, else empty
    std::string help;
    std::function<bool(App& app, std::string& error)> start;
    // The scene stops the loop itself (a script): headless runs get no default frame limit.
    bool endsItself = false;
};

// Every scene, the game first. Adding a mode is one row in scenes.cpp.
const std::vector<Scene>& Scenes();

class App {
public:
    explicit App(Options options) : options_(std::move(options)) {}

    // Opens the window, starts the chosen scene and runs frames; returns the process exit status.
    int Run();

    engine::FrameLoop& Loop() { return *loop_; }
    const Options& Opts() const { return options_; }
    // A scene that decides how the process ends (a script that failed) sets it; 0 by default.
    void SetExitStatus(int status) { exitStatus_ = status; }
    // What the scene does when the run ends, whichever way it ends: the window's close button, SDL's
    // quit event, Ctrl-C or SIGTERM, a script's quit or failure, the last of --frames. Called once,
    // after the last frame, while the window and everything in it still exist. It returns false when
    // what it held could not be kept (the save could not be written): the run then ends with status 1.
    void OnShutdown(std::function<bool()> shutdown) { shutdown_ = std::move(shutdown); }

private:
    // Frames until the loop is told to quit, a stop signal comes or `frames` have run (-1: no limit).
    void RunFrames(long frames);
    // The one way out of a run: the scene's shutdown, then the status the process ends with.
    int Shutdown();

    Options options_;
    engine::FrameLoop* loop_ = nullptr;
    int exitStatus_ = 0;
    std::function<bool()> shutdown_;
};

// Parses the command line into `options`; an exit status when the program should stop now.
std::optional<int> ParseOptions(int argc, char** argv, Options& options);

}  // namespace app
