#pragma once
#include <string>
#include <vector>

#include "battle/battle_view.h"

namespace battle {

// Writes down what the battle shows and reports, so tests can assert it. Each call becomes one line
// of Calls (an outcome: its kind and sector), except the per-frame sector refreshes and march moves,
// which are only counted.
class RecordingBattleView : public BattleView {
  public:
    struct ToastMessage {
        std::string text;
        engine::Color color;
    };

    std::vector<std::string> Calls;
    std::vector<Outcome> Outcomes;
    std::vector<ToastMessage> Toasts;
    int Refreshes = 0;
    int MarchMoves = 0;
    int Results = 0;

    void Clear();
    // True when some call line starts with `prefix`.
    bool Saw(const std::string& prefix) const;
    // How many outcomes of `kind` were reported; the last one, or nullptr.
    int Reported(Outcome::Kind kind) const;
    const Outcome* LastReported(Outcome::Kind kind) const;

    void ClearMap() override;
    void BuildViews(const GameMap& map) override;
    void RefreshSector(const Sector& sector) override;
    void SetHighlight(const Sector& sector, bool selected, bool target) override;
    void MakeMarchView(const March& march) override;
    void MoveMarchView(const March& march, engine::Vec2 pos) override;
    void DestroyMarchView(const March& march) override;
    void Report(const Outcome& outcome) override;
    engine::Vec2 ScreenToMap(engine::Vec2 screen) override { return screen; }
    void ShowDragArrow(engine::Vec2 at, float length, float thickness, float angle) override;
    void HideDragArrow() override;
    void Toast(const std::string& message, engine::Color color) override;
    void ShowResult() override;
};

// "#RRGGBB" of a colour.
std::string HexText(engine::Color color);

}  // namespace battle
