// One frame of a level-12 battle with every layer on screen: the background, the island with its
// marches and effects, the HUD and a toast. Measured as the game's own work (behaviours, the battle,
// routines, the HUD, layout and the draw list), and rasterised by SDL's software renderer at the
// window's default size and at the reference size: painted whole, as a full repaint does, and as the
// game paints it, repainting only what changed (with 60 marches under way); and a frame in which
// nothing changed, with the heap allocations it makes.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

#include "../support/counting_allocator.h"

#include "battle/game_controller.h"
#include "engine/frame_time.h"
#include "engine/key_value_store.h"
#include "engine/routine.h"
#include "engine/ui/draw_list.h"
#include "engine/ui/renderer.h"
#include "presentation/battle/battle_view_assembly.h"
#include "presentation/battle/hud.h"
#include "presentation/battle/pause_screen.h"
#include "presentation/battle/result_screen.h"
#include "presentation/fx.h"
#include "presentation/screens/toaster.h"
#include "presentation/screens/ui_root.h"
#include "progression/rally_service.h"
#include "progression/save_data.h"

namespace {

using namespace presentation;

constexpr int Level = 12;
constexpr std::size_t Marches = 60;

// The battle side of the interface as the game wires it, with a level-12 battle under way.
struct BattleScene {
    engine::KeyValueStore store;  // in memory: nothing of the player's is touched
    progression::SaveData save{store};
    progression::RallyService rally{store};
    engine::ui::Stage stage;
    UiRoot root{stage};
    BattleViewAssembly view{root.MapRoot()};
    battle::GameController game{save, view};
    Hud hud{root.Safe(), game, save, rally, HudLinks{}};
    ScreenFramework screens{root.BuildOverlays()};
    ResultScreen result{screens, game, save, ResultLinks{}};
    PauseScreen pause{screens, game, {}};
    Toaster toaster{root.Safe()};
    int frame = 0;
    std::size_t marches = 0;

    BattleScene(int width, int height, std::size_t marches = 0) : marches(marches) {
        stage.SetScreenSize(width, height);
        FX::Init();
        save.level = Level;
        view.Connect(game);
        view.OnToast = [this](const std::string& message, Color color) { toaster.Toast(message, color); };
        ScreenFramework::HideInstant(result.GetScreen());
        ScreenFramework::HideInstant(pause.GetScreen());
        Start();
        // Into the thick of it: bots marching, walls going up, effects flying.
        for (int i = 0; i < 600; ++i) Frame();
    }

    void Start() {
        game.BuildLevel();
        game.BeginPlay();
    }

    // Keeps marches on the island (the player sends from its strongest sector now and then, and every
    // side tops the marches up to `marches`) and a toast on the screen.
    void Command() {
        if (++frame % 120 == 0) toaster.Toast("Core Sector captured! Taxes flow to you", Palette::GoldDeep);
        for (std::size_t i = 0; game.Marches().size() < marches && i < game.Map.Sectors.size(); ++i) {
            battle::Sector& from =
                game.Map.Sectors[(static_cast<std::size_t>(frame) * 7 + i) % game.Map.Sectors.size()];
            if (from.Neighbors.empty() || from.Troops < 4) continue;
            const battle::Owner owner =
                from.Owner == battle::Owner::Neutral ? battle::Owner::Red : from.Owner;
            game.SendTroops(from, *from.Neighbors[i % from.Neighbors.size()], 0.3f, owner);
        }
        if (frame % 20 != 0) return;
        battle::Sector* strongest = nullptr;
        for (battle::Sector& s : game.Map.Sectors)
            if (s.Owner == game.Me && (!strongest || s.Troops > strongest->Troops)) strongest = &s;
        if (strongest && !strongest->Neighbors.empty())
            game.TapSector(
                *strongest->Neighbors[static_cast<size_t>(frame / 20) % strongest->Neighbors.size()]);
    }

    void Frame() {
        if (game.State != battle::GameState::Playing) Start();
        Command();
        engine::Time().Advance(1.0 / 60);
        const double dt = engine::Time().DeltaTime();
        stage.Update(dt, engine::Time().UnscaledDeltaTime());
        game.Update(static_cast<float>(dt));
        engine::Routines().Tick();
        hud.Update();
        root.LateUpdate(game.Map);
        stage.FinishFrame();
    }

    void Report(benchmark::State& state) const {
        state.counters["marches"] = static_cast<double>(game.Marches().size());
        state.counters["width"] = stage.ScreenWidth();
        state.counters["toast"] = toaster.Showing();
        state.counters["sectors"] = static_cast<double>(game.Map.Sectors.size());
    }
};

void BattleFrame(benchmark::State& state) {
    BattleScene scene(540, 960);
    engine::ui::DrawList list;
    for (auto _ : state) {
        scene.Frame();
        engine::ui::BuildDrawList(scene.stage, list);
        benchmark::DoNotOptimize(list.vertices.data());
    }
    scene.Report(state);
    state.counters["triangles"] = static_cast<double>(list.indices.size() / 3);
}
BENCHMARK(BattleFrame)->Unit(benchmark::kMicrosecond);

// A software renderer drawing into a surface of the screen's size, as the headless game's window does.
struct SoftwareScreen {
    SDL_Surface* surface = nullptr;
    SDL_Renderer* sdl = nullptr;
    SoftwareScreen(int width, int height) {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        surface = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
        sdl = surface ? SDL_CreateSoftwareRenderer(surface) : nullptr;
    }
    ~SoftwareScreen() {
        if (sdl) SDL_DestroyRenderer(sdl);
        if (surface) SDL_FreeSurface(surface);
    }
};

// Every pixel cleared and drawn again each frame.
void BattleFrameRasterised(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
    SoftwareScreen screen(width, height);
    if (!screen.sdl) {
        state.SkipWithError(SDL_GetError());
        return;
    }
    BattleScene scene(width, height, Marches);
    engine::ui::Renderer renderer(screen.sdl, screen.surface);
    for (auto _ : state) {
        scene.Frame();
        SDL_RenderClear(screen.sdl);
        renderer.Draw(scene.stage);
        SDL_RenderFlush(screen.sdl);
    }
    scene.Report(state);
    state.counters["batches"] = renderer.LastFrame().batches;
}
BENCHMARK(BattleFrameRasterised)->Args({540, 960})->Args({1080, 1920})->Unit(benchmark::kMillisecond);

// As the game draws: only what changed since the last frame.
void BattleFrameRepainted(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
    SoftwareScreen screen(width, height);
    if (!screen.sdl) {
        state.SkipWithError(SDL_GetError());
        return;
    }
    BattleScene scene(width, height, Marches);
    engine::ui::Renderer renderer(screen.sdl, screen.surface);
    double damaged = 0, bakes = 0, areas = 0;
    for (auto _ : state) {
        scene.Frame();
        renderer.DrawChanges(scene.stage);
        SDL_RenderFlush(screen.sdl);
        damaged += renderer.LastFrame().damagedPixels;
        bakes += renderer.LastFrame().spriteBakes;
        areas += static_cast<double>(renderer.Damage().size());
    }
    scene.Report(state);
    state.counters["bakes"] = bakes / static_cast<double>(state.iterations());
    state.counters["areas"] = areas / static_cast<double>(state.iterations());
    state.counters["repainted%"] = 100 * damaged / (static_cast<double>(state.iterations()) * width * height);
}
BENCHMARK(BattleFrameRepainted)->Args({540, 960})->Args({1080, 1920})->Unit(benchmark::kMillisecond);

// A frame in which nothing changed (a paused battle): laid out and handed to the renderer, which
// finds nothing to paint. Reports the heap allocations per frame next to the time.
void BattleStillFrame(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
    SoftwareScreen screen(width, height);
    if (!screen.sdl) {
        state.SkipWithError(SDL_GetError());
        return;
    }
    BattleScene scene(width, height, Marches);
    engine::ui::Renderer renderer(screen.sdl, screen.surface);
    renderer.DrawChanges(scene.stage);
    renderer.DrawChanges(scene.stage);  // the first frames may size the renderer's buffers
    const std::int64_t before = bench::Allocations();
    int painted = 0;
    for (auto _ : state) {
        scene.stage.FinishFrame();
        painted += renderer.DrawChanges(scene.stage);
    }
    state.counters["allocs"] =
        static_cast<double>(bench::Allocations() - before) / static_cast<double>(state.iterations());
    state.counters["painted"] = painted;
    scene.Report(state);
}
BENCHMARK(BattleStillFrame)->Args({540, 960})->Args({1080, 1920})->Unit(benchmark::kMicrosecond);

}  // namespace
