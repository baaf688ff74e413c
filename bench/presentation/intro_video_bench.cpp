// The intro video as the game plays it over a busy screen (the UI kit's gallery stands in for the title):
// the main thread's share of a frame (the new picture uploaded into the streaming texture and the
// changed part of the screen repainted at 540 x 960 in software, as the game draws), and the time from
// IntroVideo::Play to the first picture of the logo on the screen.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>

#include "engine/frame_time.h"
#include "engine/ui/renderer.h"
#include "engine/video/decoder.h"
#include "presentation/intro_video.h"
#include "presentation/kit_gallery.h"

namespace {

using presentation::IntroVideo;

// A 540 x 960 software screen with the stage drawn on it.
struct Screen {
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 540, 960, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Renderer* sdl = SDL_CreateSoftwareRenderer(surface);
    engine::ui::Stage stage;
    std::unique_ptr<engine::ui::Renderer> renderer = std::make_unique<engine::ui::Renderer>(sdl, surface);

    Screen() {
        stage.SetScreenSize(540, 960);
        presentation::BuildKitGallery(stage);
    }
    ~Screen() {
        renderer.reset();
        SDL_DestroyRenderer(sdl);
        SDL_FreeSurface(surface);
    }
    void Update(double step) {
        engine::Time().Advance(step);
        stage.Update(engine::Time().DeltaTime(), engine::Time().UnscaledDeltaTime());
    }
    void Draw() {
        stage.FinishFrame();
        renderer->DrawChanges(stage);
        SDL_RenderFlush(sdl);
    }
    engine::ui::Canvas* Overlay() const {
        for (engine::ui::Canvas* canvas : stage.Canvases())
            if (canvas->SortOrder == IntroVideo::SortOrder) return canvas;
        return nullptr;
    }
};

void WaitForDecoders() {
    while (engine::video::RunningDecoders() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// One frame of 30 frames a second, so every frame brings a new picture. Waiting for the decoder is left
// out of the time: in the game the decoder runs ahead and the main thread never waits for it.
void IntroFrameUploadAndDraw(benchmark::State& state) {
    Screen screen;
    engine::Time().SetFixedStep(true);
    int uploads = 0, frames = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (!screen.Overlay()) IntroVideo::Play(screen.stage, false);
        screen.Update(1.0 / 30);
        state.ResumeTiming();
        screen.Draw();
        uploads += screen.renderer->LastFrame().streamUploads;
        ++frames;
    }
    state.counters["uploads_per_frame"] = frames ? static_cast<double>(uploads) / frames : 0;
    engine::Time().SetFixedStep(false);
    screen.stage.DestroyCanvas(screen.Overlay());
    screen.stage.FinishFrame();
    WaitForDecoders();
}
BENCHMARK(IntroFrameUploadAndDraw)->Unit(benchmark::kMillisecond);

// From Play to the first frame that uploads a picture of the logo, frames running as fast as they can
// while the worker opens the clip and decodes its first picture.
void PlayToFirstFrame(benchmark::State& state) {
    Screen screen;
    engine::Time().SetFixedStep(false);
    for (auto _ : state) {
        IntroVideo* intro = IntroVideo::Play(screen.stage, false);
        if (!intro) {
            state.SkipWithError("no intro clips in the assets");
            return;
        }
        do {
            screen.Update(1.0 / 60);
            screen.Draw();
        } while (intro->Picture()->Texture != intro->Player().Target() ||
                 screen.renderer->LastFrame().streamUploads == 0);
        state.PauseTiming();
        screen.stage.DestroyCanvas(screen.Overlay());
        screen.stage.FinishFrame();
        WaitForDecoders();
        state.ResumeTiming();
    }
}
BENCHMARK(PlayToFirstFrame)->Unit(benchmark::kMillisecond);

}  // namespace
