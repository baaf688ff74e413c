#include <benchmark/benchmark.h>

#include <algorithm>

#include "battle/game_controller.h"
#include "battle/game_map.h"
#include "engine/base64.h"
#include "engine/random.h"
#include "records/json_io.h"
#include "records/state_text.h"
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

namespace {

// A room of two as the relay presents it; it keeps the last text sent.
class BenchMatchLink : public MatchLink {
  public:
    records::LobbyMsg lobby{"123456", "yes", "host", true, {{"host", "A", false}, {"guest", "B", false}}};
    std::string me;
    std::string last;

    void Subscribe(Handlers) override {}
    bool IsHost() const override { return lobby.host == me; }
    bool Started() const override { return true; }
    int Players() const override { return 2; }
    const records::LobbyMsg* Lobby() const override { return &lobby; }
    std::string MyUserId() const override { return me; }
    void SendStart(const records::StartMsg&) override {}
    void Send(int, const std::string& json) override { last = json; }
    void Leave() override {}
};

// An online match on a 40-sector island with 100 marches under way, seen from one seat.
struct MatchBattle {
    progression::SaveData save;
    NullBattleView view;
    engine::SeededRandom random{40};
    BenchMatchLink link;
    GameController game{save, view, random, BattleClock{}};

    explicit MatchBattle(const std::string& me) {
        link.me = me;
        game.Init(&link);
        GameMap island = GameMap::Generate(12, 80, 0);
        records::StartMsg start{GameController::MatchLevel, island.ToLayout(), {"host", "guest"}, {1, 2}, {"A", "B"}};
        game.StartMatch(start);
    }

    // The host's battle with its marches; slow, so they stay under way.
    void March() {
        game.Rules.PlayerMarchSpeed = game.Rules.EnemyMarchSpeed = 1;
        for (Sector& s : game.Map.Sectors) s.Troops = std::max(s.Troops, 500.0f) + 0.37f;
        for (size_t i = 0; game.Marches().size() < 100; ++i) {
            Sector& from = game.Map.Sectors[i % game.Map.Sectors.size()];
            Owner owner = from.Owner == Owner::Neutral ? Owner::Purple : from.Owner;
            game.SendTroops(from, *from.Neighbors[i % from.Neighbors.size()], 0.05f, owner);
        }
        game.Update(1.0f / 60);
    }
};

// The relay envelope a snapshot travels in, as the match service writes it.
size_t EnvelopeBytes(const std::string& json) {
    const std::string matchId = "0123abcd-4567-89ef-0123-456789abcdef.brakmoor";
    return std::string(R"({"match_data_send":{"match_id":")" + matchId + R"(","op_code":"4","data":")" +
                       engine::Base64Encode(json) + R"("}})")
        .size();
}

// Goal: 100 microseconds or less: the host builds a snapshot and writes its JSON, five times a second.
void SendSnapshot(benchmark::State& state) {
    MatchBattle host("host");
    host.March();
    for (auto _ : state) {
        host.game.SendSnapshot();
        benchmark::DoNotOptimize(host.link.last.data());
    }
    state.counters["sectors"] = static_cast<double>(host.game.Map.Sectors.size());
    state.counters["marches"] = static_cast<double>(host.game.Marches().size());
    state.counters["json_bytes"] = static_cast<double>(host.link.last.size());
    // Goal: under 10 KB.
    state.counters["envelope_bytes"] = static_cast<double>(EnvelopeBytes(host.link.last));
}
BENCHMARK(SendSnapshot)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

// Goal: 100 microseconds or less: another seat reads the snapshot's JSON and shows it.
void ApplyState(benchmark::State& state) {
    MatchBattle host("host");
    host.March();
    host.game.SendSnapshot();
    MatchBattle guest("guest");
    for (auto _ : state) {
        auto snapshot = records::ReadStateText(host.link.last);
        guest.game.ApplyState(*snapshot);
    }
    state.counters["marches"] = static_cast<double>(guest.game.Marches().size());
}
BENCHMARK(ApplyState)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
