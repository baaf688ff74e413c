#pragma once
#include <string>

#include "battle/game_map.h"
#include "battle/march.h"
#include "battle/owner.h"
#include "battle/sector.h"
#include "engine/color.h"
#include "engine/vec2.h"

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
    virtual void MoveMarchView(const March& march, engine::Vec2 pos) = 0;
    virtual void DestroyMarchView(const March& march) = 0;

    virtual void FloatText(engine::Vec2 pos, const std::string& text, engine::Color color, int size) = 0;
    virtual void Burst(engine::Vec2 pos, engine::Color color, int count, float spread) = 0;
    virtual void Shockwave(engine::Vec2 pos, engine::Color color, float size) = 0;

    // A screen position (pixels) in map units.
    virtual engine::Vec2 ScreenToMap(engine::Vec2 screen) = 0;
    // An arrow from `at`, `length` long and `thickness` thick, turned by `angle` radians.
    virtual void ShowDragArrow(engine::Vec2 at, float length, float thickness, float angle) = 0;
    virtual void HideDragArrow() = 0;

    virtual void PlaySound(Sound kind, float volume) = 0;
    virtual void Toast(const std::string& message, engine::Color color) = 0;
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
    void MoveMarchView(const March&, engine::Vec2) override {}
    void DestroyMarchView(const March&) override {}
    void FloatText(engine::Vec2, const std::string&, engine::Color, int) override {}
    void Burst(engine::Vec2, engine::Color, int, float) override {}
    void Shockwave(engine::Vec2, engine::Color, float) override {}
    engine::Vec2 ScreenToMap(engine::Vec2 screen) override { return screen; }
    void ShowDragArrow(engine::Vec2, float, float, float) override {}
    void HideDragArrow() override {}
    void PlaySound(Sound, float) override {}
    void Toast(const std::string&, engine::Color) override {}
    void ShowResult() override {}
};

const char* SoundName(Sound kind);

}  // namespace battle
