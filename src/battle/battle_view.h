#pragma once
#include <string>

#include "battle/game_map.h"
#include "battle/march.h"
#include "battle/outcome.h"
#include "battle/owner.h"
#include "battle/sector.h"
#include "engine/color.h"
#include "engine/vec2.h"

namespace battle {

// Everything a battle shows or plays goes through this interface, so the battle itself runs headless.
// Positions are map units (the same units as Sector::Pos).
class BattleView {
  public:
    virtual ~BattleView() = default;

    // Destroys every view of the previous island.
    virtual void ClearMap() = 0;
    // Sea, shore, sector views, march and effects layers, drag arrow.
    virtual void BuildViews(const GameMap& map) = 0;
    virtual void RefreshSector(const Sector& sector) = 0;
    virtual void SetHighlight(const Sector& sector, bool selected, bool target) = 0;

    virtual void MakeMarchView(const March& march) = 0;
    virtual void MoveMarchView(const March& march, engine::Vec2 pos) = 0;
    virtual void DestroyMarchView(const March& march) = 0;

    // Something the player sees or hears happened; the view plays its effects and sounds at once.
    virtual void Report(const Outcome& outcome) = 0;

    // A screen position (pixels) in map units.
    virtual engine::Vec2 ScreenToMap(engine::Vec2 screen) = 0;
    // An arrow from `at`, `length` long and `thickness` thick, turned by `angle` radians.
    virtual void ShowDragArrow(engine::Vec2 at, float length, float thickness, float angle) = 0;
    virtual void HideDragArrow() = 0;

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
    void MakeMarchView(const March&) override {}
    void MoveMarchView(const March&, engine::Vec2) override {}
    void DestroyMarchView(const March&) override {}
    void Report(const Outcome&) override {}
    engine::Vec2 ScreenToMap(engine::Vec2 screen) override { return screen; }
    void ShowDragArrow(engine::Vec2, float, float, float) override {}
    void HideDragArrow() override {}
    void Toast(const std::string&, engine::Color) override {}
    void ShowResult() override {}
};

}  // namespace battle
