#include "engine/platform/frame_loop.h"

#include <SDL_image.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "engine/action_queue.h"
#include "engine/frame_time.h"
#include "engine/log.h"
#include "engine/routine.h"

namespace engine {
namespace {

// A frame longer than this (a debugger stop, a dragged window) counts as this long, so a battle never
// jumps ahead by seconds at once.
constexpr double kMaxStep = 0.1;

// The program's start as near as a library can tell: static objects are built just before main.
const auto kProgramStart = std::chrono::steady_clock::now();

std::string SdlError(const char* what) {
    return std::string(what) + ": " + SDL_GetError();
}

// What an OpenGL renderer draws on, as the driver names it ("" when it cannot tell).
std::string GlRendererName(const SDL_RendererInfo& info) {
    if (!info.name || std::strncmp(info.name, "opengl", 6) != 0) return "";
    using GetString = const unsigned char* (*)(unsigned int);
    constexpr unsigned int kGlRenderer = 0x1F01;
    auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    const unsigned char* name = getString ? getString(kGlRenderer) : nullptr;
    return name ? reinterpret_cast<const char*>(name) : "";
}

// Mesa's and others' rasterisers that run OpenGL on the CPU: through them the GPU renderer costs far more
// CPU than SDL's own software renderer, which can repaint only what changed.
bool RunsOnTheCpu(const std::string& glRenderer) {
    for (const char* name : {"llvmpipe", "softpipe", "swrast", "Software Rasterizer", "SwiftShader"})
        if (glRenderer.find(name) != std::string::npos) return true;
    return false;
}

}  // namespace

void FitInside(int& width, int& height, int areaWidth, int areaHeight) {
    constexpr double Share = 0.9;  // room for the title bar, the task bar and a margin
    if (areaWidth <= 0 || areaHeight <= 0 || width <= 0 || height <= 0) return;
    const double k = std::min({1.0, Share * areaWidth / width, Share * areaHeight / height});
    width = std::max(1, static_cast<int>(width * k));
    height = std::max(1, static_cast<int>(height * k));
}

bool ParseRendererChoice(const std::string& text, RendererChoice& choice) {
    if (text == "software")
        choice = RendererChoice::Software;
    else if (text == "gpu")
        choice = RendererChoice::Gpu;
    else
        return false;
    return true;
}

FrameLoop::FrameLoop(WindowOptions options) : options_(std::move(options)) {}

FrameLoop::~FrameLoop() {
    // Callbacks may own textures of this renderer; they go first, while the renderer still exists.
    OnEvent = nullptr;
    OnUpdate = nullptr;
    OnLateUpdate = nullptr;
    OnNetwork = nullptr;
    OnDraw = nullptr;
    backgroundListeners_.clear();
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
    if (ownsVideo_) {
        SDL_EnableScreenSaver();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
}

bool FrameLoop::Open(std::string& error) {
    if (window_) return true;
    if (options_.headless) {
        // Overrides the environment too: a headless run must never reach for a real display or sound card.
        SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "offscreen", SDL_HINT_OVERRIDE);
        SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
        SDL_SetHintWithPriority(SDL_HINT_RENDER_DRIVER, "software", SDL_HINT_OVERRIDE);
        // The window surface in plain memory, not a GL texture: no Mesa, same pixels on every machine.
        SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_OVERRIDE);
        // Video may already run on a real driver in this process; a headless window there would show.
        const char* current = SDL_WasInit(SDL_INIT_VIDEO) ? SDL_GetCurrentVideoDriver() : nullptr;
        if (current && std::strcmp(current, "offscreen") != 0) {
            error = std::string("video already runs on the '") + current + "' driver, not offscreen";
            return false;
        }
    }
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        error = SdlError("cannot start SDL video");
        return false;
    }
    ownsVideo_ = true;
    // A battle is watched, not typed into: the screen must not blank or lock while it runs.
    SDL_DisableScreenSaver();

    if (options_.fitDisplay && !options_.headless) {
        SDL_Rect area{};
        if (SDL_GetDisplayUsableBounds(0, &area) == 0)
            FitInside(options_.width, options_.height, area.w, area.h);
    }
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (options_.headless) flags = 0;  // the offscreen driver shows nothing anyway; the size stays fixed
    window_ = SDL_CreateWindow(options_.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                               options_.width, options_.height, flags);
    if (!window_) {
        error = SdlError("cannot open the window");
        return false;
    }
    if (!options_.headless) renderer_ = CreateWindowRenderer();
    if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer_) {
        error = SdlError("cannot create a renderer");
        return false;
    }
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(renderer_, &info) == 0)
        vsync_ = (info.flags & SDL_RENDERER_PRESENTVSYNC) && !(info.flags & SDL_RENDERER_SOFTWARE);
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    int w = 0, h = 0;
    OutputSize(w, h);
    Log::Info(std::string("window ") + std::to_string(w) + "x" + std::to_string(h) + " on " +
              SDL_GetCurrentVideoDriver() + ", renderer " + (info.name ? info.name : "?") +
              (vsync_ ? " with vsync" : ""));
    // Creating a window shows, hides and shows it again on some drivers; those are no trip to the
    // background, so subscribers never hear of them.
    SDL_PumpEvents();
    SDL_FlushEvent(SDL_WINDOWEVENT);
    lastCounter_ = SDL_GetPerformanceCounter();
    return true;
}

SDL_Renderer* FrameLoop::CreateWindowRenderer() {
    if (options_.renderer != RendererChoice::Software) {
        SDL_Renderer* gpu =
            SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
        if (!gpu) {
            Log::Warn(SdlError("no GPU renderer, drawing in software"));
        } else {
            SDL_RendererInfo info{};
            SDL_GetRendererInfo(gpu, &info);
            const std::string device = GlRendererName(info);
            if (options_.renderer == RendererChoice::Gpu || !RunsOnTheCpu(device)) {
                Log::Info(std::string("renderer: GPU (") + (info.name ? info.name : "?") +
                          (device.empty() ? "" : " on " + device) +
                          (options_.renderer == RendererChoice::Gpu ? ", as asked" : "") + ")");
                return gpu;
            }
            Log::Info("renderer: software (the GPU renderer would run on " + device + ", on the CPU)");
            SDL_DestroyRenderer(gpu);
        }
    } else {
        Log::Info("renderer: software, as asked");
    }
    // The window surface in plain memory: handing it to OpenGL to show would bring the CPU rasteriser back.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    return SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
}

void FrameLoop::SubscribeBackground(std::function<void(bool background)> listener) {
    backgroundListeners_.push_back(std::move(listener));
}

void FrameLoop::SetBackground(bool background) {
    if (background == background_) return;  // the system often says it twice (will and did)
    background_ = background;
    // A copy: a listener may subscribe another one while we call them.
    auto listeners = backgroundListeners_;
    for (auto& listener : listeners)
        if (listener) listener(background);
}

void FrameLoop::HandleEvent(const SDL_Event& event) {
    switch (event.type) {
        case SDL_QUIT:
            quit_ = true;
            break;
        case SDL_APP_WILLENTERBACKGROUND:
        case SDL_APP_DIDENTERBACKGROUND:
            SetBackground(true);
            break;
        case SDL_APP_WILLENTERFOREGROUND:
        case SDL_APP_DIDENTERFOREGROUND:
            SetBackground(false);
            break;
        case SDL_WINDOWEVENT:
            switch (event.window.event) {
                case SDL_WINDOWEVENT_MINIMIZED:
                case SDL_WINDOWEVENT_HIDDEN:
                    SetBackground(true);
                    break;
                case SDL_WINDOWEVENT_RESTORED:
                case SDL_WINDOWEVENT_SHOWN:
                    SetBackground(false);
                    break;
                case SDL_WINDOWEVENT_CLOSE:
                    quit_ = true;
                    break;
                default:
                    break;
            }
            break;
        default:
            break;
    }
}

double FrameLoop::NextStep() {
    if (options_.headless || options_.fixedStep) return kFixedStep;
    unsigned long long now = SDL_GetPerformanceCounter();
    double step =
        static_cast<double>(now - lastCounter_) / static_cast<double>(SDL_GetPerformanceFrequency());
    lastCounter_ = now;
    return std::clamp(step, 0.0, kMaxStep);
}

void FrameLoop::RunFrame() {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        HandleEvent(event);
        if (OnEvent) OnEvent(event);
    }
    Time().SetFixedStep(options_.headless || options_.fixedStep);
    Time().Advance(NextStep());
    if (OnUpdate) OnUpdate();
    Routines().Tick();
    if (OnLateUpdate) OnLateUpdate();
    if (OnNetwork) OnNetwork();
    MainThreadQueue().Drain();
    if (renderer_ && OnDraw && OnDraw(renderer_)) Present();
}

void FrameLoop::Present() {
    SDL_RenderPresent(renderer_);
    if (presented_) return;
    presented_ = true;
    // How long the player looked at nothing: the start-up bench waits for this line.
    auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                         kProgramStart);
    Log::Info("first frame shown " + std::to_string(elapsed.count()) + " ms after the start");
}

void FrameLoop::Pace(unsigned long long frameStart) {
    // Headless runs go as fast as they can unless paced: their time is the fixed step, not the wall clock.
    if (options_.headless && !options_.realtime) return;
    // Vsync alone is not enough: a 144 Hz screen, a hidden window or the software renderer would not
    // hold the frame to 1/60 s, so whatever the present left of the frame's time is slept away here.
    double spent = static_cast<double>(SDL_GetPerformanceCounter() - frameStart) /
                   static_cast<double>(SDL_GetPerformanceFrequency());
    double left = kFixedStep - spent;
    if (left > 0.001) SDL_Delay(static_cast<Uint32>(left * 1000.0));
}

void FrameLoop::Run(long maxFrames) {
    for (long frame = 0; !quit_ && (maxFrames < 0 || frame < maxFrames); ++frame) {
        unsigned long long start = SDL_GetPerformanceCounter();
        RunFrame();
        Pace(start);
    }
}

void FrameLoop::OutputSize(int& width, int& height) const {
    width = height = 0;
    if (renderer_ && SDL_GetRendererOutputSize(renderer_, &width, &height) == 0) return;
    if (window_) SDL_GetWindowSizeInPixels(window_, &width, &height);
}

bool FrameLoop::SaveScreenshot(const std::filesystem::path& file) {
    if (!renderer_) {
        Log::Warn("no screenshot: the window is not open");
        return false;
    }
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(renderer_, &info);
    // The software renderer draws into the window surface, which keeps the last frame after present;
    // a GPU back buffer does not, so there the frame is drawn once more without presenting it.
    if (!(info.flags & SDL_RENDERER_SOFTWARE) && OnDraw) OnDraw(renderer_);
    int w = 0, h = 0;
    OutputSize(w, h);
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
    if (!surface) {
        Log::Warn(SdlError("no screenshot"));
        return false;
    }
    bool ok = SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_RGBA32, surface->pixels,
                                   surface->pitch) == 0;
    if (ok) {
        // A screenshot is opaque, whatever alpha the window surface holds.
        for (int y = 0; y < h; ++y) {
            auto* row = static_cast<Uint8*>(surface->pixels) + y * surface->pitch;
            for (int x = 0; x < w; ++x) row[x * 4 + 3] = 255;
        }
        std::error_code ec;
        if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
        ok = IMG_SavePNG(surface, file.string().c_str()) == 0;
    }
    if (!ok) Log::Warn(SdlError(("cannot write screenshot " + file.string()).c_str()));
    SDL_FreeSurface(surface);
    return ok;
}

}  // namespace engine
