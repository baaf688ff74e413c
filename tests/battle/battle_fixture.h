#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "battle/game_controller.h"
#include "battle/recording_battle_view.h"
#include "engine/key_value_store.h"
#include "engine/random.h"
#include "progression/save_data.h"
#include "support/island.h"

namespace battle_test {

using namespace battle;

using test_support::Cell;
using test_support::Island;

// A controller with a recording view, a seeded generator and a clock the test drives.
class BattleTest : public testing::Test {
  protected:
    engine::KeyValueStore store;  // in memory
    progression::SaveData save{store};
    RecordingBattleView view;
    engine::SeededRandom random{1234};
    double now = 0;
    float timeScale = 1;
    GameController game{save, view, random,
                        BattleClock{[this](float s) { timeScale = s; }, [this] { return now; }}};

    // Starts the current level on a hand-made island: cells listed in the order they become sectors
    // (rows from the top, columns from the left).
    void Play(GameMap map) {
        game.BuildLevel();
        game.UseMap(std::move(map));
        game.BeginPlay();
        view.Clear();
    }

    Sector& At(int id) { return game.Map.Sectors[id]; }

    bool Stored() const { return store.HasKey(progression::SaveData::StorageKey); }

    const March* MarchFrom(int id) const {
        for (const March& m : game.Marches()) {
            if (m.From->Id == id) return &m;
        }
        return nullptr;
    }

    // Steps the battle at 60 frames per second, real time running along.
    void Run(float seconds) {
        for (int i = 0, n = static_cast<int>(seconds * 60 + 0.5f); i < n; ++i) {
            now += 1.0 / 60;
            game.Update(1.0f / 60);
        }
    }

    // Steps until no march is under way (or the battle leaves Playing).
    void RunUntilArrived() {
        for (int i = 0; i < 60 * 30 && !game.Marches().empty() && game.State == GameState::Playing; ++i) {
            now += 1.0 / 60;
            game.Update(1.0f / 60);
        }
    }

    // Whether the view was told of exactly this outcome.
    bool Reported(const Outcome& outcome) const {
        return std::find(view.Outcomes.begin(), view.Outcomes.end(), outcome) != view.Outcomes.end();
    }

    bool Toasted(const std::string& text) const {
        for (const auto& t : view.Toasts) {
            if (t.text == text) return true;
        }
        return false;
    }
};

}  // namespace battle_test
