#pragma once
#include <string>
#include <vector>

#include "battle/battle_view.h"

namespace battle {

// Writes down what the player would see and hear, so tests can assert it. Each call becomes one
// line of Calls, except the per-frame sector refreshes and march moves, which are only counted.
class RecordingBattleView : public BattleView {
  public:
    struct PlayedSound {
        Sound kind;
        float volume;
    };
    struct ToastMessage {
        std::string text;
        engine::Color color;
    };
    struct FloatingText {
        engine::Vec2 pos;
        std::string text;
        engine::Color color;
        int size;
    };

    std::vector<std::string> Calls;
    std::vector<PlayedSound> Sounds;
    std::vector<ToastMessage> Toasts;
    std::vector<FloatingText> FloatTexts;
    int Refreshes = 0;
    int MarchMoves = 0;
    int Results = 0;

    void Clear();
    // True when some call line starts with `prefix`.
    bool Saw(const std::string& prefix) const;

    void ClearMap() override;
    void BuildViews(const GameMap& map) override;
    void RefreshSector(const Sector& sector) override;
    void SetHighlight(const Sector& sector, bool selected, bool target) override;
    void Pop(const Sector& sector, float from, float duration) override;
    void MakeMarchView(const March& march) override;
    void MoveMarchView(const March& march, engine::Vec2 pos) override;
    void DestroyMarchView(const March& march) override;
    void FloatText(engine::Vec2 pos, const std::string& text, engine::Color color, int size) override;
    void Burst(engine::Vec2 pos, engine::Color color, int count, float spread) override;
    void Shockwave(engine::Vec2 pos, engine::Color color, float size) override;
    engine::Vec2 ScreenToMap(engine::Vec2 screen) override { return screen; }
    void ShowDragArrow(engine::Vec2 at, float length, float thickness, float angle) override;
    void HideDragArrow() override;
    void PlaySound(Sound kind, float volume) override;
    void Toast(const std::string& message, engine::Color color) override;
    void ShowResult() override;
};

// "#RRGGBB" of a colour.
std::string HexText(engine::Color color);

}  // namespace battle
