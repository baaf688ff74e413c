#pragma once
#include <string>

#include "battle/colour.h"
#include "battle/game_map.h"
#include "battle/march.h"
#include "battle/sector.h"
#include "battle/vec2.h"

namespace battle {

// The sound effects of a battle; the sound player maps each to its clip.
enum class Sound { Tap, Send, Capture, Lose, Coin, Victory, Build, Gunshot, FromDistance };

// Everything a battle shows or plays goes through this interface, so the battle itself runs headless.
// Positions are map units on the effects layer (the same units as Sector::Pos).
class BattleView {
  public:
    virtual ~BattleView() = default;

    // Destroys every view of the previous island.
    virtual void ClearMap() = 0;
    // Sea, shore, sector views, march and effects layers, drag arrow.
    virtual void BuildViews(const GameMap& map) = 0;
    virtual void RefreshSector(const Sector& sector) = 0;
    virtual void SetHighlight(const Sector& sector, bool selected, bool target) = 0;
    virtual void Pop(const Sector& sector, float from, float duration) = 0;

    virtual void MakeMarchView(const March& march) = 0;
    virtual void MoveMarchView(const March& march, Vec2 pos) = 0;
    virtual void DestroyMarchView(const March& march) = 0;

    virtual void FloatText(Vec2 pos, const std::string& text, Colour colour, int size) = 0;
    virtual void Burst(Vec2 pos, Colour colour, int count, float spread) = 0;
    virtual void Shockwave(Vec2 pos, Colour colour, float size) = 0;

    // A screen position (pixels) in map units.
    virtual Vec2 ScreenToMap(Vec2 screen) = 0;
    // An arrow from `at`, `length` long and `thickness` thick, turned by `angle` radians.
    virtual void ShowDragArrow(Vec2 at, float length, float thickness, float angle) = 0;
    virtual void HideDragArrow() = 0;

    virtual void PlaySound(Sound kind, float volume) = 0;
    virtual void Toast(const std::string& message, Colour colour) = 0;
    // The battle has a result: show it.
    virtual void ShowResult() = 0;
};

// Shows nothing: for tools, benchmarks and headless battles.
class NullBattleView : public BattleView {
  public:
    void ClearMap() override {}
    void BuildViews(const GameMap&) override {}
    void RefreshSector(const Sector&) override {}
    void SetHighlight(const Sector&, bool, bool) override {}
    void Pop(const Sector&, float, float) override {}
    void MakeMarchView(const March&) override {}
    void MoveMarchView(const March&, Vec2) override {}
    void DestroyMarchView(const March&) override {}
    void FloatText(Vec2, const std::string&, Colour, int) override {}
    void Burst(Vec2, Colour, int, float) override {}
    void Shockwave(Vec2, Colour, float) override {}
    Vec2 ScreenToMap(Vec2 screen) override { return screen; }
    void ShowDragArrow(Vec2, float, float, float) override {}
    void HideDragArrow() override {}
    void PlaySound(Sound, float) override {}
    void Toast(const std::string&, Colour) override {}
    void ShowResult() override {}
};

const char* SoundName(Sound kind);

}  // namespace battle
