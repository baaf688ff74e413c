#pragma once
#include <vector>

#include "battle/game_map.h"
#include "engine/ui/canvas.h"
#include "engine/ui/node.h"
#include "engine/ui/stage.h"
#include "presentation/ui_kit.h"

namespace presentation {

// The interface's node tree on one canvas: the battle background (sea gradient, sparkles, clouds),
// "Safe" kept inside the screen's safe area, the island's area and root, and the layer of all screens.
//
// Build order: UiRoot (canvas and background), then the HUD under Safe(), then BuildOverlays() and the
// screens in it, then the toast; so screens draw over the HUD and the toast over everything.
class UiRoot {
  public:
    static constexpr float ReferenceWidth = 1080, ReferenceHeight = 1920;
    // Screens at least this tall for their width keep the full reference width.
    static constexpr float TallRatio = 1.7f;
    static constexpr int SparkleCount = 26;
    static constexpr int CloudCount = 4;
    static constexpr float MaxIslandScale = 2.2f;
    // A landscape window draws the battle at this many pixels per unit, so the HUD's smallest texts
    // (20 units) stand 14 pixels high, while the window keeps at least LandscapeMinHeight units of
    // height for the HUD column and the island.
    static constexpr float LandscapeTextScale = 0.7f;
    static constexpr float LandscapeMinHeight = 1000;
    // In a landscape window the HUD panels stand in a column this wide at the left and the island fills
    // the rest; the screens keep their portrait page, shrunk to stand whole in the window's height, and
    // each grows back over it (ScreenFit).
    static constexpr float HudColumnWidth = ReferenceWidth;

    explicit UiRoot(engine::ui::Stage& stage);
    // The canvas leaves the stage with the interface: its behaviours and buttons point at the game the
    // interface was built for, which a stage that lives on (a relaunch on the same window) must not run.
    ~UiRoot();
    UiRoot(const UiRoot&) = delete;

    engine::ui::Stage& Stage() const { return stage; }
    engine::ui::Canvas* Canvas() const { return canvas; }
    engine::ui::Node* Safe() const { return safe; }
    engine::ui::Node* MapArea() const { return mapArea; }
    // The island's root: the battle view builds its layers inside it.
    engine::ui::Node* MapRoot() const { return mapRoot; }
    engine::ui::Node* Clouds() const { return clouds; }

    // "Overlays", stretched over Safe (in a landscape window, the portrait page in the middle): the
    // parent of every screen. Call once, after the HUD is built.
    engine::ui::Node* BuildOverlays();
    engine::ui::Node* Overlays() const { return overlays; }
    // The HUD's two panels, full-width strips of a portrait screen, moved into the HUD column of a
    // landscape one.
    void AttachHud(engine::ui::Node* topBar, engine::ui::Node* bottomPanel);

    // After every frame's updates: the canvas's scale and the layout for the screen's shape, and the
    // island scaled to fit the map area (an island with no sectors is left as it is).
    void LateUpdate(const battle::GameMap& map);

    // 1 (fit the height) for screens less tall than TallRatio, else 0 (fit the width).
    static float MatchFor(int screenWidth, int screenHeight);
    static bool IsLandscape(int screenWidth, int screenHeight) { return screenWidth > screenHeight; }
    // The canvas's height in units on a landscape screen `screenHeight` pixels high.
    static float LandscapeHeight(int screenHeight);
    // The uniform scale that fits an island of `island` size into an area of `area` size.
    static float IslandScale(engine::Vec2 area, engine::Vec2 island);

  private:
    void BuildCanvas();
    void BuildBackground();
    void BuildSparkles(engine::ui::Node* parent);
    void BuildClouds();
    void BuildSafe();
    void FitScreen();
    void Arrange();
    void FitPage();

    engine::ui::Stage& stage;
    engine::ui::Canvas* canvas = nullptr;
    engine::ui::Node* clouds = nullptr;
    engine::ui::Node* safe = nullptr;
    engine::ui::Node* mapArea = nullptr;
    engine::ui::Node* mapRoot = nullptr;
    engine::ui::Node* overlays = nullptr;
    struct HudPanel {
        engine::ui::Node* Node = nullptr;
        UIKit::Placement Portrait;
    };
    std::vector<HudPanel> hudPanels;
    bool landscape = false;
};

}  // namespace presentation
