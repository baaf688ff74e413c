#include "app.h"

#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <utility>

#include "engine/command_line.h"
#include "engine/log.h"
#include "engine/paths.h"
#include "engine/platform/audio.h"
#ifdef __EMSCRIPTEN__
#include "engine/platform/web_frames.h"
#endif
#include "stop_signals.h"

namespace app {
namespace {

constexpr const char* kProgram = "brakmoor";

// The frames' own work over the second half of a run of --frames N, the first half left to the
// start-up and to what the first screen settles into: what the frame bench reads, from the desktop's
// standard error and from the page's console alike, both timed here the same way.
class FrameWork {
  public:
    explicit FrameWork(long frames) : from_(frames / 2) {}
    // Runs one frame, timing it when it is in the measured half.
    template <typename Frame>
    void Run(Frame&& frame) {
        if (index_++ < from_) return frame();
        const auto start = std::chrono::steady_clock::now();
        frame();
        spent_ += std::chrono::steady_clock::now() - start;
    }
    void Report(long frames) const {
        if (frames < 2 || index_ <= from_) return;
        char line[128];
        const double ms = std::chrono::duration<double, std::milli>(spent_).count();
        std::snprintf(line, sizeof line, "frame work: %.3f ms a frame over frames %ld to %ld",
                      ms / static_cast<double>(index_ - from_), from_ + 1, index_);
        engine::Log::Info(line);
    }

  private:
    long from_;
    long index_ = 0;
    std::chrono::steady_clock::duration spent_{};
};

// True when SDL has somewhere to show a window: a named video driver, or an X11 or Wayland display.
bool HasDisplay() {
#ifdef __linux__
    for (const char* name : {"SDL_VIDEODRIVER", "DISPLAY", "WAYLAND_DISPLAY"})
        if (const char* value = std::getenv(name); value && *value) return true;
    return false;
#else
    return true;
#endif
}

void PrintScreenshotHint() {
    // ./run sets the launcher, so the example names the command the player typed.
    const char* launcher = std::getenv("BRAKMOOR_LAUNCHER");
    std::string command = launcher && *launcher ? launcher : kProgram;
    std::cerr << kProgram << ": no display found. To look at the game without one, render frames to a PNG:\n"
              << "  " << command << " --screenshot out.png [--frames N] [--size WxH]\n";
}

const Scene* FindScene(const std::string& flag) {
    for (const Scene& scene : Scenes())
        if (scene.flag == flag) return &scene;
    return nullptr;
}

}  // namespace

std::optional<int> ParseOptions(int argc, char** argv, Options& options) {
    engine::CommandLine cl(kProgram,
                           "Brakmoor: a portrait real-time strategy game of island sectors and marches.");
    cl.Option("--screenshot", "PATH", "render without a display and write the last frame to PATH as a PNG",
              [&](const std::string& value) {
                  if (value.empty()) return std::string("--screenshot needs a file name");
                  options.screenshot = value;
                  return std::string();
              });
    cl.Integer("--frames", "N", "frames to run before stopping (default 60 with --screenshot or --headless)",
               options.frames, 1, 10'000'000);
    cl.Option(
        "--size", "WxH", "window size in pixels (default 540x960, smaller on a display not tall enough)",
        [&](const std::string& value) {
            if (!engine::ParseSize(value, options.width, options.height))
                return "--size expects WIDTHxHEIGHT from 16 to 8192, such as 540x960, not '" + value + "'";
            options.sizeGiven = true;
            return std::string();
        });
    cl.Option(
        "--renderer", "software|gpu",
        "draw a window with this renderer (default: the GPU's when SDL has one on real graphics hardware)",
        [&](const std::string& value) {
            if (!engine::ParseRendererChoice(value, options.renderer))
                return "--renderer expects software or gpu, not '" + value + "'";
            return std::string();
        });
    cl.Flag("--headless", "run without a window or sound: offscreen video, dummy audio, fixed 1/60 s frames",
            options.headless);
    cl.Flag("--realtime",
            "with --headless: one frame per 1/60 s of the wall clock, so several games and a server share the "
            "machine",
            options.realtime);
    cl.Flag("--fixed-step",
            "every frame advances the game by 1/60 s, whatever the wall clock says (to compare a window's "
            "frames with a headless run's)",
            options.fixedStep);
    cl.Option("--server", "URL", "the game server, https://host:port or http://host:port (default: the build's)",
              [&](const std::string& value) {
                  online::ServerConfig check;
                  std::string error;
                  if (!check.SetServerUrl(value, error)) return error;
                  options.server.url = value;
                  return std::string();
              });
    cl.Flag("--offline", "contact no game server: play against bots only", options.server.offline);

    // One flag per scene; std::map keeps each bool where the parser's reference points.
    std::map<std::string, bool> flagged;
    std::map<std::string, std::string> values;
    for (const Scene& scene : Scenes()) {
        if (scene.flag.empty()) continue;
        if (scene.valueName.empty()) {
            cl.Flag(scene.flag, scene.help, flagged[scene.flag]);
        } else {
            std::string flag = scene.flag;
            cl.Option(flag, scene.valueName, scene.help, [&values, &flagged, flag](const std::string& value) {
                if (value.empty()) return flag + " needs a value";
                values[flag] = value;
                flagged[flag] = true;
                return std::string();
            });
        }
    }
    if (auto status = cl.Parse(argc, argv)) return status;

    for (const auto& [flag, set] : flagged) {
        if (!set) continue;
        if (!options.scene.empty()) {
            std::cerr << kProgram << ": " << options.scene << " and " << flag
                      << " cannot go together (see --help)\n";
            return 2;
        }
        options.scene = flag;
        options.sceneValue = values[flag];
    }
    return std::nullopt;
}

int App::Run() {
    engine::Log::SetFile(engine::DataFolder() / "brakmoor.log");
    const bool headless = options_.headless || !options_.screenshot.empty();
    if (!headless && !HasDisplay()) {
        PrintScreenshotHint();
        return 2;
    }
    const Scene* scene = FindScene(options_.scene);
    if (!scene) {
        std::cerr << kProgram << ": unknown scene '" << options_.scene << "'\n";
        return 2;
    }

    // Before SDL starts, so that SDL leaves the stop signals to the game.
    CatchStopSignals();
    int status = 0;
    {
        // On the heap: in a page the frames run after this call has returned (see RunFrames).
        auto owned = std::make_unique<engine::FrameLoop>(
            engine::WindowOptions{"Brakmoor", options_.width, options_.height, headless, options_.renderer,
                                  options_.realtime, !options_.sizeGiven, options_.fixedStep});
        engine::FrameLoop& loop = *owned;
        loop_ = &loop;
        std::string error;
        if (!loop.Open(error)) {
            std::cerr << kProgram << ": " << error << "\n";
            if (!headless) PrintScreenshotHint();
            loop_ = nullptr;
            return 1;
        }
        if (!scene->start(*this, error)) {
            std::cerr << kProgram << ": " << error << "\n";
            shutdown_ = nullptr;
            loop_ = nullptr;
            return exitStatus_ != 0 ? exitStatus_ : 1;  // a bad script names its own status
        }
        long frames = options_.frames > 0 ? static_cast<long>(options_.frames)
                                          : (headless && !scene->endsItself ? 60 : -1);
        RunFrames(frames);
        status = Shutdown();
        if (!options_.screenshot.empty()) {
            if (loop.SaveScreenshot(options_.screenshot))
                engine::Log::Info("wrote " + options_.screenshot);
            else
                status = 1;
        }
        loop_ = nullptr;
    }
    // The sound device and SDL go last, after the window and everything drawn in it.
    engine::Audio().Close();
    SDL_Quit();
    return status;
}

void App::RunFrames(long frames) {
#ifdef __EMSCRIPTEN__
    // In a page the browser paces the frames and the player closes the tab: no way out but that. The
    // browser unwinds the stack to main's as this hands the loop over, so what the frames use lives on
    // the heap (the loop) or outlives main (the app).
    engine::RunOnAnimationFrames([this, frames, frame = 0L, work = FrameWork(frames)]() mutable {
        work.Run([this] { loop_->RunFrame(); });
        if (frames < 0 || ++frame < frames) return true;
        work.Report(frames);
        return false;
    });
#endif
    FrameWork work(frames);
    // One frame at a time, so that a stop signal ends the run between two frames.
    for (long frame = 0; frames < 0 || frame < frames; ++frame) {
        if (loop_->QuitRequested() || CaughtStopSignal() != 0) return;
        work.Run([this] { loop_->Run(1); });
    }
    work.Report(frames);
}

int App::Shutdown() {
    if (const int signal = CaughtStopSignal()) engine::Log::Info("stopping on signal " + std::to_string(signal));
    // Whatever the scene holds (the game's save) goes first; the scene keeps its state alive only
    // until here, since the window closes right after.
    if (std::function<bool()> shutdown = std::exchange(shutdown_, nullptr); shutdown && !shutdown() && exitStatus_ == 0)
        exitStatus_ = 1;
    // The shell's convention for a run stopped by a signal: 128 + the signal's number.
    if (const int signal = CaughtStopSignal()) return 128 + signal;
    return exitStatus_;
}

}  // namespace app
