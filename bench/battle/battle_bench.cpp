#include <benchmark/benchmark.h>

#include <algorithm>

#include "battle/game_controller.h"
#include "battle/game_map.h"
#include "engine/random.h"
#include "progression/save_data.h"

namespace {

using namespace battle;

// Goal: 50 microseconds or less per island (median).
void GameMapGenerate(benchmark::State& state) {
    int level = static_cast<int>(state.range(0));
    for (auto _ : state) {
        GameMap map = GameMap::Generate(level, 80, 0);
        benchmark::DoNotOptimize(map.Sectors.data());
    }
}
BENCHMARK(GameMapGenerate)
    ->DenseRange(1, 12)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// A running level-12 battle: four sides, the Warlord, and 60 slow marches under way.
struct Level12Battle {
    progression::SaveData save;
    NullBattleView view;
    engine::SeededRandom random{12};
    GameController game{save, view, random, BattleClock{}};

    Level12Battle() {
        save.level = 12;
        game.Init();
        game.BeginPlay();
        // Slow marches stay under way for the whole measurement.
        game.Rules.PlayerMarchSpeed = game.Rules.EnemyMarchSpeed = 1;
        for (Sector& s : game.Map.Sectors) s.Troops = std::max(s.Troops, 200.0f);
        for (size_t i = 0; game.Marches().size() < 60; ++i) {
            Sector& from = game.Map.Sectors[i % game.Map.Sectors.size()];
            Owner owner = from.Owner == Owner::Neutral ? Owner::Red : from.Owner;
            game.SendTroops(from, *from.Neighbors[i % from.Neighbors.size()], 0.1f, owner);
        }
    }
};

// Goal: 10 microseconds or less per frame. The battle is set up afresh every 120 frames (2 s), before
// the bots' first think could add marches.
void MainLoopFrame(benchmark::State& state) {
    auto battle = std::make_unique<Level12Battle>();
    int frames = 0;
    for (auto _ : state) {
        if (++frames == 120) {
            state.PauseTiming();
            battle = std::make_unique<Level12Battle>();
            frames = 0;
            state.ResumeTiming();
        }
        battle->game.Update(1.0f / 60);
    }
    state.counters["marches"] = static_cast<double>(battle->game.Marches().size());
    state.counters["sectors"] = static_cast<double>(battle->game.Map.Sectors.size());
}
BENCHMARK(MainLoopFrame)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

// Goal: 5 microseconds or less. The worst case: a bot holding half of a 40-sector island, every sector
// strong enough to be weighed but none able to move, so every neighbour of every sector is scored.
void ThinkFaction(benchmark::State& state) {
    progression::SaveData save;
    save.level = 12;
    NullBattleView view;
    engine::SeededRandom random{5};
    GameController game(save, view, random, BattleClock{});
    game.Init();
    for (size_t i = 0; i < game.Map.Sectors.size(); ++i) {
        Sector& s = game.Map.Sectors[i];
        s.Owner = i % 2 ? Owner::Red : Owner::Neutral;
        s.Troops = i % 2 ? 10 : 500;
    }
    for (auto _ : state) {
        game.ThinkFaction(Owner::Red);
        benchmark::ClobberMemory();
    }
    state.counters["sectors"] = static_cast<double>(game.Map.Sectors.size());
    state.counters["marches"] = static_cast<double>(game.Marches().size());
}
BENCHMARK(ThinkFaction)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
