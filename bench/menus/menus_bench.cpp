// The menus' share of a frame: the whole game sitting on its title (the title refreshed every frame, the
// HUD and the island behind it), and a rebuild of the Shop's rows after a purchase. The game's own work
// only (updates, routines, layout and the draw list); rasterising is the battle frame suite's.
#include <benchmark/benchmark.h>

#include "engine/platform/frame_loop.h"
#include "engine/routine.h"
#include "engine/ui/draw_list.h"
#include "app/game_scene.h"

namespace {

// The game as it starts up, on an in-memory settings store, stepped by the frame loop without a window.
struct Game {
    engine::FrameLoop loop{{"Brakmoor", 540, 960, true}};
    std::shared_ptr<app::GameScene> scene = app::GameScene::Start(loop, "", false);
    engine::ui::DrawList list;

    Game() {
        for (int i = 0; i < 60; ++i) loop.RunFrame();
    }
    ~Game() { engine::Routines().StopAll(); }
};

void BM_TitleFrame(benchmark::State& state) {
    Game game;
    for (auto _ : state) {
        game.loop.RunFrame();
        engine::ui::BuildDrawList(game.scene->GetStage(), game.list);
        benchmark::DoNotOptimize(game.list);
    }
}
BENCHMARK(BM_TitleFrame)->Unit(benchmark::kMicrosecond);

void BM_RefreshShop(benchmark::State& state) {
    Game game;
    menus::ShopScreen& shop = game.scene->Game().Ui().Shop();
    for (auto _ : state) {
        shop.RefreshShop();
        game.scene->GetStage().FinishFrame();  // the old rows go, the new ones are laid out
    }
}
BENCHMARK(BM_RefreshShop)->Unit(benchmark::kMicrosecond);

}  // namespace
