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
        Colour colour;
    };
    struct FloatingText {
        Vec2 pos;
        std::string text;
        Colour colour;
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
    void MoveMarchView(const March& march, Vec2 pos) override;
    void DestroyMarchView(const March& march) override;
    void FloatText(Vec2 pos, const std::string& text, Colour colour, int size) override;
    void Burst(Vec2 pos, Colour colour, int count, float spread) override;
    void Shockwave(Vec2 pos, Colour colour, float size) override;
    Vec2 ScreenToMap(Vec2 screen) override { return screen; }
    void ShowDragArrow(Vec2 at, float length, float thickness, float angle) override;
    void HideDragArrow() override;
    void PlaySound(Sound kind, float volume) override;
    void Toast(const std::string& message, Colour colour) override;
    void ShowResult() override;
};

// "#RRGGBB" of a colour.
std::string HexText(Colour colour);

}  // namespace battle
