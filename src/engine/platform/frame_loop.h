#pragma once
#include <SDL.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace engine {

// Which renderer a window draws with: the GPU one when SDL has one on real graphics hardware, else the
// software one; or either by choice, for comparison.
enum class RendererChoice { Automatic, Software, Gpu };

struct WindowOptions {
    std::string title = "Brakmoor";
    int width = 540;
    int height = 960;
    // Offscreen video and dummy audio, a fixed step of 1/60 s: screenshots, scripts and tests.
    bool headless = false;
    RendererChoice renderer = RendererChoice::Automatic;  // headless runs always draw in software
    // A headless run normally goes as fast as it can; paced, it runs one frame per 1/60 s of the wall
    // clock, so several games and a server on one machine share its time.
    bool realtime = false;
    // A window of the default size shrinks, keeping its shape, to fit the display it opens on.
    bool fitDisplay = false;
    // Every frame advances the clocks by the fixed step, as a headless run does, whatever the wall clock
    // says: a window (a browser's) that must show frame N as a headless run draws it.
    bool fixedStep = false;
};

// The size `width` x `height` scaled down, keeping its shape, until it fills at most 90 % of a display
// area `areaWidth` x `areaHeight` (left as it is when it fits, or when the area is unknown).
void FitInside(int& width, int& height, int areaWidth, int areaHeight);

// "software" or "gpu" as a RendererChoice; false for anything else.
bool ParseRendererChoice(const std::string& text, RendererChoice& choice);

// The SDL window and the frame loop. Each frame, in this order: poll events (OnEvent), advance game
// and real time, OnUpdate (behaviours and the battle), tick the routine scheduler, OnLateUpdate (HUD and
// screens), OnNetwork (poll the network), drain the main-thread queue, OnDraw, present (only when OnDraw
// drew something new: a still screen costs nothing to show).
class FrameLoop {
  public:
    explicit FrameLoop(WindowOptions options);
    ~FrameLoop();
    FrameLoop(const FrameLoop&) = delete;

    // Creates the window and renderer; false with a one-line reason in `error`.
    bool Open(std::string& error);

    std::function<void(const SDL_Event&)> OnEvent;
    std::function<void()> OnUpdate;
    std::function<void()> OnLateUpdate;
    std::function<void()> OnNetwork;
    // Draws the frame; returns whether anything changed since the last one.
    std::function<bool(SDL_Renderer*)> OnDraw;
    // Called with true when the window is minimised or hidden, false when it is restored.
    void SubscribeBackground(std::function<void(bool background)> listener);

    // Runs frames until Quit() or the window closes, or at most `maxFrames` frames when not negative.
    void Run(long maxFrames = -1);
    // Runs exactly one frame (scripts and tests step the game themselves).
    void RunFrame();
    void Quit() { quit_ = true; }
    bool QuitRequested() const { return quit_; }
    // Whether the app is in the background now (minimised, hidden, or sent away by the system).
    bool InBackground() const { return background_; }
    const WindowOptions& Options() const { return options_; }

    SDL_Window* Window() const { return window_; }
    SDL_Renderer* Renderer() const { return renderer_; }
    // The drawable size in physical pixels.
    void OutputSize(int& width, int& height) const;
    // Writes what the last frame drew as a PNG; false with a warning on failure.
    bool SaveScreenshot(const std::filesystem::path& file);

    // One frame's real-time step in headless mode, and the frame rate the loop paces itself to.
    static constexpr double kFixedStep = 1.0 / 60.0;

  private:
    void HandleEvent(const SDL_Event& event);
    SDL_Renderer* CreateWindowRenderer();
    void SetBackground(bool background);
    double NextStep();
    void Pace(unsigned long long frameStart);
    void Present();

    WindowOptions options_;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    bool quit_ = false;
    bool background_ = false;
    bool vsync_ = false;
    bool ownsVideo_ = false;
    bool presented_ = false;  // the first frame has been shown (and its time logged)
    unsigned long long lastCounter_ = 0;
    std::vector<std::function<void(bool)>> backgroundListeners_;
};

}  // namespace engine
