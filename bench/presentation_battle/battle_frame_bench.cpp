// One frame of a level-12 battle with every layer on screen: the background, the island with its
// marches and effects, the HUD and a toast. Measured as the game's own work (behaviours, the battle,
// routines, the HUD, layout and the draw list) and again rasterised by SDL's software renderer at the
// window's default size.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdlib>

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
#include "presentation/battle/toaster.h"
#include "presentation/battle/ui_root.h"
#include "presentation/fx.h"
#include "progression/rally_service.h"
#include "progression/save_data.h"

namespace {

using namespace presentation;

constexpr int Level = 12;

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

    BattleScene(int width, int height) {
        stage.SetScreenSize(width, height);
        FX::Init();
        save.level = Level;
        view.Connect(game);
        view.OnToast = [this](const std::string& message, Color colour) { toaster.Toast(message, colour); };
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

    // Keeps marches on the island (the player sends from its strongest sector now and then) and a
    // toast on the screen.
    void Command() {
        if (++frame % 120 == 0) toaster.Toast("Core Sector captured! Taxes flow to you", Palette::GoldDeep);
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

void BattleFrameRasterised(benchmark::State& state) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    const int width = 540, height = 960;
    SDL_Surface* target = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Renderer* software = SDL_CreateSoftwareRenderer(target);
    if (!software) {
        state.SkipWithError(SDL_GetError());
        return;
    }
    {
        BattleScene scene(width, height);
        engine::ui::Renderer renderer(software);
        for (auto _ : state) {
            scene.Frame();
            SDL_RenderClear(software);
            renderer.Draw(scene.stage);
            SDL_RenderFlush(software);
        }
        scene.Report(state);
        state.counters["batches"] = renderer.LastFrame().batches;
    }
    SDL_DestroyRenderer(software);
    SDL_FreeSurface(target);
}
BENCHMARK(BattleFrameRasterised)->Unit(benchmark::kMillisecond);

}  // namespace
