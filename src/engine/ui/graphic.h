#pragma once
#include "engine/ui/node.h"
#include "engine/ui/sprite.h"

namespace engine::ui {

// A drawable component: an Image or a Text (one per node). Color is the tint; RaycastTarget makes it a
// pointer target (it receives presses and blocks what lies behind). The controls' colour transitions
// multiply the colour by a separate tint (CrossFadeColor) without touching Color.
class Graphic : public Component {
  public:
    engine::Color Color{1, 1, 1, 1};
    bool RaycastTarget = true;

    unsigned Roles() const override { return kRoleGraphic | kRoleLayoutSource; }
    // Which of the two it is, so drawing can tell them apart without a dynamic cast per node.
    enum class Kind { Image, Text, RawImage };
    virtual Kind GraphicKind() const = 0;

    // Fades the transition tint to `target` over `seconds` of real time (0: at once).
    void CrossFadeColor(engine::Color target, float seconds);
    // The colour drawn: Color times the transition tint.
    engine::Color DrawColor() const { return Color * tint_; }
    engine::Color TransitionTint() const { return tint_; }
    // Advances the transition fade (Stage::Update calls it).
    void Tick(double realDt);

    // Whether a point in the node's space counts as a hit (the rectangle test is done already).
    virtual bool HitAt(Vec2) const { return true; }

    // Layout sizes (Unity's ILayoutElement); negative means "not set".
    virtual float MinSize(Axis) const { return 0; }
    virtual float PreferredSize(Axis) const { return 0; }
    virtual float FlexibleSize(Axis) const { return -1; }

  private:
    engine::Color tint_{1, 1, 1, 1}, fadeFrom_{1, 1, 1, 1}, fadeTo_{1, 1, 1, 1};
    float fadeTime_ = 0, fadeElapsed_ = 0;
};

// A sprite drawn over the rectangle, multiplied by Color. No sprite: a plain tinted rectangle.
// A sprite with a nine-slice border draws sliced (corners fixed, edges and centre stretched) when
// Type is Sliced; borders are in sprite pixels, 100 pixels per unit (one pixel = one reference unit).
class Image : public Graphic {
  public:
    enum class ImageType { Simple, Sliced };

    SpritePtr Sprite;
    ImageType Type = ImageType::Simple;
    // Simple images only: fit the sprite's aspect ratio inside the rectangle (placed by the pivot).
    bool PreserveAspect = false;
    // Hits count only where the sprite's alpha is at least this (0: the whole rectangle).
    float AlphaHitTestMinimumThreshold = 0;

    Kind GraphicKind() const override { return Kind::Image; }
    // Sets the sprite and, when it has a border, the sliced type (what UIKit images do).
    void SetSprite(SpritePtr sprite);
    bool HitAt(Vec2 local) const override;
    float PreferredSize(Axis axis) const override;
    // The rectangle the sprite fills, in node space (the node's rectangle, or less with PreserveAspect).
    Rect DrawingRect() const;
    // Whether the image draws as nine slices now (sliced type, a sprite, a non-zero border).
    bool DrawsSliced() const;
};

}  // namespace engine::ui
