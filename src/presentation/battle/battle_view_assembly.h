#pragma once
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "battle/battle_view.h"
#include "battle/game_controller.h"
#include "engine/ui/graphic.h"
#include "engine/ui/node.h"
#include "engine/ui/text.h"
#include "presentation/battle/battle_effects.h"
#include "presentation/battle/sector_view.h"
#include "presentation/palette.h"

namespace presentation {

// The island on screen: fills the map root with the sea, waves, shore and beach rings, one sector view
// per sector, the march tokens and the effects layer, where BattleEffects plays what the battle
// reports.
//
// Made before the controller (which takes it as its view), then connected to it:
//   BattleViewAssembly view(ui.MapRoot());
//   battle::GameController game(save, view);
//   view.Connect(game);
class BattleViewAssembly : public battle::BattleView, public BattleEffects::Output {
  public:
    static constexpr float MarchSize = 58;
    static constexpr float MarchRim = 5;
    // The room between a march token's number and the troop count of the sector it leaves or reaches.
    static constexpr float MarchClearance = 4;
    static constexpr float WaveAmplitude = 6;

    explicit BattleViewAssembly(engine::ui::Node* mapRoot);

    // Sector taps and drags go to the controller's commands from now on.
    void Connect(battle::GameController& game);

    // Where the controller's toasts and results go (the interface's toast and result screen).
    std::function<void(const std::string& message, Color color)> OnToast;
    std::function<void()> OnResult;

    // ---- battle::BattleView ----
    void ClearMap() override;
    void BuildViews(const battle::GameMap& map) override;
    void RefreshSector(const battle::Sector& sector) override;
    void SetHighlight(const battle::Sector& sector, bool selected, bool target) override;
    void MakeMarchView(const battle::March& march) override;
    void MoveMarchView(const battle::March& march, engine::Vec2 pos) override;
    void DestroyMarchView(const battle::March& march) override;
    void Report(const battle::Outcome& outcome) override;
    engine::Vec2 ScreenToMap(engine::Vec2 screen) override;
    void ShowDragArrow(engine::Vec2 at, float length, float thickness, float angle) override;
    void HideDragArrow() override;
    void Toast(const std::string& message, engine::Color color) override;
    void ShowResult() override;

    // ---- BattleEffects::Output: the effects layer and the sound player ----
    void FloatText(engine::Vec2 pos, const std::string& text, engine::Color color, int size) override;
    void Burst(engine::Vec2 pos, engine::Color color, int count, float spread) override;
    void Shockwave(engine::Vec2 pos, engine::Color color, float size) override;
    void Pop(const battle::Sector& sector, float from, float duration) override;
    void PlaySound(Sfx::Kind kind, float volume) override;

    // ---- the built island, for the script driver, the HUD and tests ----
    engine::ui::Node* MapRoot() const { return mapRoot; }
    engine::ui::Node* SeaLayer() const { return seaLayer; }
    engine::ui::Node* TileLayer() const { return tileLayer; }
    engine::ui::Node* MarchLayer() const { return marchLayer; }
    // The sectors' troop badges, over the marches.
    engine::ui::Node* CountLayer() const { return countLayer; }
    // How far above its march's position a token is drawn: at either end its number sits above the
    // sector's troop badge.
    float MarchLift() const { return marchLift; }
    engine::ui::Node* FxLayer() const { return fxLayer; }
    engine::ui::Image* DragArrow() const { return dragArrow; }
    // The view of a sector by its Id; nullptr before the views are built or for an unknown id.
    SectorView* ViewOf(int sectorId) const;
    // The token of a march under way by its Id, or nullptr.
    engine::ui::Node* MarchViewOf(int marchId) const;
    // The white ring behind a march's token, or nullptr.
    engine::ui::Node* MarchRingOf(int marchId) const;
    // A march token's number.
    static engine::ui::Text* MarchLabel(const engine::ui::Node* marchView);

  private:
    engine::ui::Node* Layer(const std::string& name);
    void BuildSea(const battle::GameMap& map);
    void BuildTiles(const battle::GameMap& map);
    void BuildDragArrow();

    engine::ui::Node* mapRoot;
    engine::ui::Node* seaLayer = nullptr;
    engine::ui::Node* tileLayer = nullptr;
    engine::ui::Node* marchLayer = nullptr;
    engine::ui::Node* countLayer = nullptr;
    float marchLift = 0;
    engine::ui::Node* fxLayer = nullptr;
    engine::ui::Image* dragArrow = nullptr;
    std::vector<SectorView*> views;  // by sector Id
    // A march's token and the white ring drawn just behind it, by march Id.
    struct MarchNodes {
        engine::ui::NodeRef Token, Ring;
    };
    std::map<int, MarchNodes> marchViews;
    SectorTap onTap;
    SectorDragging onDragging;
    SectorDropped onDropped;
    BattleEffects effects{*this};
};

}  // namespace presentation
