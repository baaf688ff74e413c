#pragma once
#include <memory>
#include <string>

#include "engine/ui/node.h"

namespace engine::ui {

// A screen-space canvas with a scaler that scales with the screen size (Unity's CanvasScaler in
// "scale with screen size" mode): the scale factor blends fitting the reference width (match 0) and the
// reference height (match 1) logarithmically. Its root node covers the whole screen: its size in
// reference units is the screen size divided by the scale factor.
class Canvas {
  public:
    Canvas(Stage& stage, std::string name, int sortOrder);
    ~Canvas();

    Node* Root() const { return root_.get(); }
    Stage& GetStage() const { return stage_; }

    // Canvases draw in ascending sort order (the game at 0, an overlay at 1000 above it); the topmost
    // canvas receives the pointer first.
    int SortOrder = 0;
    Vec2 ReferenceResolution{1080, 1920};
    float MatchWidthOrHeight = 0;
    bool Enabled = true;

    // Screen pixels per reference unit for the stage's current screen size.
    float ScaleFactor() const;
    // Pure form, for tests and the app: the factor for a screen of `screen` pixels.
    static float ScaleFactorFor(Vec2 screen, Vec2 reference, float match);

    // Lays the whole tree out for the current screen size (Stage::Layout calls it).
    void Layout();

  private:
    Stage& stage_;
    std::unique_ptr<Node> root_;
};

}  // namespace engine::ui
