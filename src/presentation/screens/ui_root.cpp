/*
 * Builds the canvas and its layers from back to front, sea, sparkles, clouds, then Safe with the
 * map area, and keeps them fitted to the window. Overlays and HUD panels join later through
 * BuildOverlays and AttachHud. LateUpdate sets the canvas scale each frame, calls Arrange only
 * when the window changes between portrait and landscape, and then scales the page and the island
 * from the sizes of the last layout. Arrange and FitPage both go by the flag landscape, so it has
 * to be current before either runs.
 */
#include "presentation/screens/ui_root.h"

#include <algorithm>

#include "engine/random.h"
#include "presentation/ambient_motion.h"
#include "presentation/art.h"
#include "presentation/safe_area.h"
#include "presentation/ui_kit.h"

namespace presentation {

using engine::ui::Node;

UiRoot::UiRoot(engine::ui::Stage& stage) : stage(stage) {
    BuildCanvas();
    BuildBackground();
}

UiRoot::~UiRoot() {
    stage.DestroyCanvas(canvas);
}

void UiRoot::BuildCanvas() {
    canvas = stage.AddCanvas("UI Canvas", 0);
    FitScreen();
}

void UiRoot::FitScreen() {
    const int width = stage.ScreenWidth(), height = stage.ScreenHeight();
    if (IsLandscape(width, height)) {
        canvas->ReferenceResolution = {ReferenceWidth, LandscapeHeight(height)};
        // Matching the height alone lets the width in units follow from the window's shape.
        canvas->MatchWidthOrHeight = 1;
    } else {
        canvas->ReferenceResolution = {ReferenceWidth, ReferenceHeight};
        canvas->MatchWidthOrHeight = MatchFor(width, height);
    }
}

void UiRoot::BuildBackground() {
    Node* root = canvas->Root();
    auto* sea =
        UIKit::Image("Sea", root, Art::Gradient(Palette::Hex("#DDF1F6"), Palette::Hex("#A6D6E3"), "sea"),
                     {1, 1, 1, 1}, false);
    UIKit::Stretch(sea->GetNode(), 0, 0, 0, 0);
    BuildSparkles(root);
    BuildClouds();
    BuildSafe();
}

void UiRoot::BuildSparkles(Node* parent) {
    engine::SeededRandom& random = engine::GameRandom();
    for (int i = 0; i < SparkleCount; ++i) {
        auto* sparkle =
            UIKit::Image("Sparkle", parent, Art::Wave(), {1, 1, 1, random.Range(0.25f, 0.5f)}, false);
        // Random anchors are fractions of the parent, so the sparkles stay spread out at any
        // canvas size.
        const float x = random.Value(), y = random.Value();
        UIKit::Place(sparkle->GetNode(), {x, y}, {0, 0}, {54, 20});
        sparkle->GetNode()->AddComponent<Bob>()->Amplitude = 10;
    }
}

void UiRoot::BuildClouds() {
    // Clouds pass over the sea but under the island and the interface.
    clouds = UIKit::Stretch(UIKit::Rect("Clouds", canvas->Root()), 0, 0, 0, 0);
    engine::SeededRandom& random = engine::GameRandom();
    for (int i = 0; i < CloudCount; ++i) {
        auto* cloud = UIKit::Image("Cloud", clouds, Art::Cloud(), {1, 1, 1, 0.55f}, false);
        // One factor for both sides keeps each cloud twice as wide as it is high.
        const float s = random.Range(0.8f, 1.4f);
        const float height = random.Range(0.25f, 0.85f);
        const float x = random.Range(0.0f, 1200.0f);
        UIKit::Place(cloud->GetNode(), {0, height}, {x, 0}, {220 * s, 110 * s});
        cloud->GetNode()->AddComponent<Drift>()->Speed = random.Range(12.0f, 28.0f);
    }
}

void UiRoot::BuildSafe() {
    safe = UIKit::Stretch(UIKit::Rect("Safe", canvas->Root()), 0, 0, 0, 0);
    safe->AddComponent<SafeArea>();
    mapArea = UIKit::Rect("MapArea", safe);
    // Must be set before Arrange reads it. At this point there are no HUD panels or overlays, so
    // Arrange only places the map area.
    landscape = IsLandscape(stage.ScreenWidth(), stage.ScreenHeight());
    Arrange();
    mapRoot = UIKit::Place(UIKit::Rect("Map", mapArea), {0.5f, 0.5f}, {0, 0}, {1000, 1000});
}

Node* UiRoot::BuildOverlays() {
    overlays = UIKit::Rect("Overlays", safe);
    Arrange();
    return overlays;
}

void UiRoot::AttachHud(Node* topBar, Node* bottomPanel) {
    // The placement is recorded before anything moves, so both panels must already stand in their
    // portrait places when they are attached.
    for (Node* panel : {topBar, bottomPanel}) hudPanels.push_back({panel, UIKit::Placement::Of(panel)});
    if (landscape) Arrange();
}

void UiRoot::Arrange() {
    // Portrait: the room between the top bar and the bottom panel (420 high, 16 above the bottom).
    UIKit::Stretch(mapArea, landscape ? HudColumnWidth : 0, landscape ? 0 : 450, 0, landscape ? 0 : 200);
    for (const HudPanel& panel : hudPanels) {
        // Going back to the portrait placement first makes Arrange repeatable; otherwise each
        // landscape pass would add another HudColumnWidth to the panel's width.
        panel.Portrait.ApplyTo(panel.Node);
        if (!landscape) continue;
        // The full-width strip becomes a strip of the column, at the same height and insets.
        panel.Node->AnchorMax.x = 0;
        // A strip with its pivot in the middle and 20 units of inset at each side has SizeDelta.x
        // -40; it becomes 1040 wide around x = 540, so it spans 20 to 1060 of the column.
        panel.Node->AnchoredPosition.x = HudColumnWidth / 2;
        panel.Node->SizeDelta.x += HudColumnWidth;
    }
    if (!overlays) return;
    if (landscape) {
        UIKit::Place(overlays, {0.5f, 0.5f}, {0, 0}, {ReferenceWidth, ReferenceHeight});
    } else {
        UIKit::Stretch(overlays, 0, 0, 0, 0);
        // FitPage does nothing in portrait, so a scale left from landscape has to be undone here.
        overlays->LocalScale = {1, 1};
    }
}

void UiRoot::FitPage() {
    // The screens' portrait page, whole in a landscape window's height.
    if (!overlays || !landscape) return;
    // A safe area 1440 units high gives 0.75; from 1920 up the page keeps its full size. A height
    // of zero leaves the scale alone.
    const float k = std::min(1.0f, safe->GetRect().height / ReferenceHeight);
    if (k > 0) overlays->LocalScale = {k, k};
}

void UiRoot::LateUpdate(const battle::GameMap& map) {
    FitScreen();
    const bool nowLandscape = IsLandscape(stage.ScreenWidth(), stage.ScreenHeight());
    if (nowLandscape != landscape) {
        landscape = nowLandscape;
        Arrange();
    }
    FitPage();
    const engine::Vec2 area = mapArea->GetRect().Size();
    // Before the first layout the area has no size yet; the next frame fits the island.
    if (map.Sectors.empty() || area.x <= 0 || area.y <= 0) return;
    const float scale = IslandScale(area, map.Size());
    mapRoot->LocalScale = {scale, scale};
}

float UiRoot::MatchFor(int screenWidth, int screenHeight) {
    // Widths below 2 count as 1, which rules out a division by zero. 1080 x 1920 has a ratio of
    // 1.78 and gives 0; 1536 x 2048 has 1.33 and gives 1.
    const float width = screenWidth < 2 ? 1.0f : static_cast<float>(screenWidth);
    return static_cast<float>(screenHeight) / width < TallRatio ? 1.0f : 0.0f;
}

float UiRoot::LandscapeHeight(int screenHeight) {
    // 1080 pixels give about 1543 units; 600 pixels would give 857 and are raised to 1000.
    return std::max(static_cast<float>(screenHeight) / LandscapeTextScale, LandscapeMinHeight);
}

float UiRoot::IslandScale(engine::Vec2 area, engine::Vec2 island) {
    // The 30 and 40 are margins in the island's own units. An island of 1000 x 1000 in an area of
    // 1080 x 1270 gets the smaller of 1.05 and 1.22, so it fits both ways.
    return std::min({area.x / (island.x + 30), area.y / (island.y + 40), MaxIslandScale});
}

}  // namespace presentation
