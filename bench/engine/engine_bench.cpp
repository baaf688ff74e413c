// The engine's hot paths: island noise, seeded draws, the audio mix and one headless frame.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/log.h"
#include "engine/noise.h"
#include "engine/platform/audio.h"
#include "engine/platform/frame_loop.h"
#include "engine/random.h"

namespace {

// One island's worth of land samples (the generator reads a grid about this size per attempt).
void BM_GradientNoiseGrid(benchmark::State& state) {
    for (auto _ : state) {
        float sum = 0;
        for (int y = 0; y < 128; ++y)
            for (int x = 0; x < 128; ++x) sum += engine::GradientNoise(x * 0.05f, y * 0.05f);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * 128 * 128);
}
BENCHMARK(BM_GradientNoiseGrid);

void BM_SeededRandomRange(benchmark::State& state) {
    engine::SeededRandom random(42);
    for (auto _ : state) benchmark::DoNotOptimize(random.Range(0, 1000));
}
BENCHMARK(BM_SeededRandomRange);

// One audio callback (1024 stereo frames at 48 kHz) with eight clips at another rate.
void BM_MixEightVoices(benchmark::State& state) {
    engine::Mixer mixer(48000, 2);
    std::vector<float> samples(44100, 0.1f);
    auto clip = engine::AudioClip::FromFloat(samples, 44100, 1);
    std::vector<float> out(2 * 1024);
    for (auto _ : state) {
        if (mixer.Voices() < 8)
            for (size_t i = mixer.Voices(); i < 8; ++i) mixer.Play(clip, 0.5f);
        mixer.Mix(out.data(), 1024);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_MixEightVoices);

// A whole headless frame that only clears the 540 x 960 window: the floor under every frame.
void BM_HeadlessClearFrame(benchmark::State& state) {
    engine::Log::SetQuiet(true);
    engine::FrameLoop loop(engine::WindowOptions{"bench", 540, 960, true});
    std::string error;
    if (!loop.Open(error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    loop.OnDraw = [](SDL_Renderer* renderer) {
        SDL_SetRenderDrawColor(renderer, 0x2E, 0x86, 0xAB, 255);
        SDL_RenderClear(renderer);
        return true;
    };
    for (auto _ : state) loop.RunFrame();
}
BENCHMARK(BM_HeadlessClearFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
