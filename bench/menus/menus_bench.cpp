// The menus' share of a frame: the whole game sitting on its title (the title refreshed every frame, the
// HUD and the island behind it), a rebuild of the Shop's rows after a purchase and of a Ranks table of 50
// rows and the player's own; the game's own work
// (updates, routines, layout and the draw list). Then rasterised by SDL's software renderer at the
// window's default size and at the reference size: the title with its ambient motion painted whole and
// as the game paints it (only what changed), and a frame of the title and of the Shop in which nothing
// changed, with the heap allocations it makes.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "../support/counting_allocator.h"
#include "app/game_scene.h"
#include "engine/platform/frame_loop.h"
#include "engine/routine.h"
#include "engine/ui/draw_list.h"
#include "engine/ui/renderer.h"
#include "presentation/palette.h"
#include "presentation/screens/screen_framework.h"
#include "records/market_records.h"
#include "records/server_records.h"

namespace {

// The game as it starts up, on an in-memory settings store, stepped by the frame loop without a window.
struct Game {
    engine::FrameLoop loop;
    std::shared_ptr<app::GameScene> scene;
    engine::ui::DrawList list;

    explicit Game(int width = 540, int height = 960)
        : loop({"Brakmoor", width, height, true}), scene(app::GameScene::Start(loop, "", false)) {
        for (int i = 0; i < 60; ++i) loop.RunFrame();
    }
    ~Game() { engine::Routines().StopAll(); }
};

// The first active node of that name under `node`.
const engine::ui::Node* Find(const engine::ui::Node* node, const std::string& name) {
    if (!node->ActiveSelf()) return nullptr;
    if (node->Name == name) return node;
    for (int i = 0; i < node->ChildCount(); ++i)
        if (const engine::ui::Node* found = Find(node->Child(i), name)) return found;
    return nullptr;
}

// A software renderer on a surface of the screen's size, and the interface's renderer on it.
struct SoftwareScreen {
    SDL_Surface* surface = nullptr;
    SDL_Renderer* sdl = nullptr;
    std::unique_ptr<engine::ui::Renderer> renderer;
    SoftwareScreen(int width, int height) {
        surface = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
        sdl = surface ? SDL_CreateSoftwareRenderer(surface) : nullptr;
        if (!sdl) return;
        renderer = std::make_unique<engine::ui::Renderer>(sdl, surface);
        const engine::Color sea = presentation::Palette::Sea;
        renderer->SetClearColor({static_cast<Uint8>(sea.r * 255), static_cast<Uint8>(sea.g * 255),
                                 static_cast<Uint8>(sea.b * 255), 255});
    }
    ~SoftwareScreen() {
        renderer.reset();
        if (sdl) SDL_DestroyRenderer(sdl);
        if (surface) SDL_FreeSurface(surface);
    }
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

// A board of 50 rows and the player's own row below a gap, rebuilt in the open Ranks screen: the old rows
// go, the new ones are laid out and listed for drawing.
void BM_RebuildRanksTable(benchmark::State& state) {
    Game game;
    menus::RanksScreen& ranks = game.scene->Game().Ui().Ranks();
    ranks.OpenRanks("points");
    for (int i = 0; i < 60; ++i) game.loop.RunFrame();  // the fade ends
    records::BoardResult board{"points", "top", 137, {}, {"Me", 12, 0, 137, true}};
    for (int i = 0; i < 50; ++i)
        board.records.push_back({"Commander " + std::to_string(i), 1'000'000 - i * 1000, 0, i + 1, false});
    engine::ui::Stage& stage = game.scene->GetStage();
    for (auto _ : state) {
        ranks.ShowBoard(board, false);
        stage.FinishFrame();
        engine::ui::BuildDrawList(stage, game.list);
        benchmark::DoNotOptimize(game.list);
    }
}
BENCHMARK(BM_RebuildRanksTable)->Unit(benchmark::kMicrosecond);

// The Market's buy list of 200 listings: a rebuild (the old rows go, the new ones are laid out and put in
// the draw list), and a 15 s refresh that brings the same listings again, which rebuilds nothing. The
// game holds a session (a token no server is asked about), so the list shows its trade rows.
struct MarketGame : Game {
    std::vector<records::Listing> listings;
    MarketGame() {
        scene->Game().Net().Client.Keep(records::Session{"bench-session", "", false});
        for (int i = 0; i < 200; ++i)
            listings.push_back({"listing" + std::to_string(i),
                                i % 2 ? "shard_3" : "hero_" + std::to_string(i % 12), 100 + i, 1 + i % 5,
                                "Trader " + std::to_string(i % 17), false});
        scene->Game().Ui().Market().OnListings(listings);
        loop.RunFrame();
    }
    menus::MarketScreen& Market() { return scene->Game().Ui().Market(); }
};

void BM_RebuildMarketList(benchmark::State& state) {
    MarketGame game;
    engine::ui::Stage& stage = game.scene->GetStage();
    for (auto _ : state) {
        game.Market().RebuildMarketList();
        stage.FinishFrame();  // the old rows go, the new ones are laid out
        engine::ui::BuildDrawList(stage, game.list);
        benchmark::DoNotOptimize(game.list);
    }
    state.counters["rows"] = game.Market().List()->ChildCount();
}
BENCHMARK(BM_RebuildMarketList)->Unit(benchmark::kMicrosecond);

void BM_UnchangedMarketRefresh(benchmark::State& state) {
    MarketGame game;
    const engine::ui::NodeRef first = game.Market().List()->Child(0)->Ref();
    for (auto _ : state) {
        game.Market().OnListings(game.listings);
        game.scene->GetStage().FinishFrame();
    }
    state.counters["rows_rebuilt"] = first ? 0 : 1;
}
BENCHMARK(BM_UnchangedMarketRefresh)->Unit(benchmark::kMicrosecond);

// The title with its ambient motion: every pixel cleared and drawn again (range 2 = 0), or only what
// changed (1).
void BM_TitleFrameRasterised(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
    const bool repaint = state.range(2) != 0;
    Game game(width, height);
    SoftwareScreen screen(width, height);
    if (!screen.sdl) {
        state.SkipWithError(SDL_GetError());
        return;
    }
    double damaged = 0;
    for (auto _ : state) {
        game.loop.RunFrame();
        if (repaint) {
            screen.renderer->DrawChanges(game.scene->GetStage());
            damaged += screen.renderer->LastFrame().damagedPixels;
        } else {
            SDL_RenderClear(screen.sdl);
            screen.renderer->Draw(game.scene->GetStage());
        }
        SDL_RenderFlush(screen.sdl);
    }
    state.SetLabel(repaint ? "only what changed" : "everything");
    if (repaint)
        state.counters["repainted%"] =
            100 * damaged / (static_cast<double>(state.iterations()) * width * height);
}
BENCHMARK(BM_TitleFrameRasterised)
    ->Args({540, 960, 0})
    ->Args({540, 960, 1})
    ->Args({1080, 1920, 0})
    ->Args({1080, 1920, 1})
    ->Unit(benchmark::kMillisecond);

// A frame of a screen on which nothing changed: laid out and handed to the renderer, which finds
// nothing to paint. Range 2: 0 the title, 1 the Shop.
void BM_StillFrame(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
    Game game(width, height);
    if (state.range(2) == 1) {
        engine::ui::Stage& stage = game.scene->GetStage();
        stage.Layout();
        for (engine::ui::Canvas* canvas : stage.Canvases())
            if (const engine::ui::Node* button = Find(canvas->Root(), "Btn_Shop")) {
                stage.Events().Tap(button);
                break;
            }
        for (int i = 0; i < 60; ++i) game.loop.RunFrame();  // the fade ends
        if (!presentation::ScreenFramework::IsShown(game.scene->Game().Ui().Shop().GetScreen())) {
            state.SkipWithError("the Shop did not open");
            return;
        }
    }
    SoftwareScreen screen(width, height);
    if (!screen.sdl) {
        state.SkipWithError(SDL_GetError());
        return;
    }
    engine::ui::Stage& stage = game.scene->GetStage();
    screen.renderer->DrawChanges(stage);
    screen.renderer->DrawChanges(stage);  // the first frames may size the renderer's buffers
    const std::int64_t before = bench::Allocations();
    int painted = 0;
    for (auto _ : state) {
        stage.FinishFrame();
        painted += screen.renderer->DrawChanges(stage);
    }
    state.SetLabel(state.range(2) == 1 ? "Shop" : "title");
    state.counters["allocs"] =
        static_cast<double>(bench::Allocations() - before) / static_cast<double>(state.iterations());
    state.counters["painted"] = painted;
}
BENCHMARK(BM_StillFrame)
    ->Args({540, 960, 0})
    ->Args({540, 960, 1})
    ->Args({1080, 1920, 0})
    ->Args({1080, 1920, 1})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
