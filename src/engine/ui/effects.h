#pragma once
#include "engine/ui/node.h"

namespace engine::ui {

// A copy of the node's graphic drawn behind it at EffectDistance (reference units) in EffectColor.
// With UseGraphicAlpha the copy's alpha is also multiplied by the graphic's. Effects on one node apply in
// the order they were added, each to everything drawn so far (an outline after a shadow outlines it too).
class Shadow : public Component {
  public:
    engine::Color EffectColor{0, 0, 0, 0.5f};
    Vec2 EffectDistance{1, -1};
    bool UseGraphicAlpha = true;
    unsigned Roles() const override { return kRoleEffect; }
    // Where copies go: one for a shadow.
    virtual int CopyCount() const { return 1; }
    virtual Vec2 CopyOffset(int) const { return EffectDistance; }
};

// Four copies at (+-x, +-y) of EffectDistance.
class Outline : public Shadow {
  public:
    int CopyCount() const override { return 4; }
    Vec2 CopyOffset(int i) const override;
};

// Multiplies the alpha of everything beneath it; Interactable off disables the controls beneath;
// BlocksRaycasts off lets the pointer pass through the subtree. IgnoreParentGroups makes the group
// ignore the groups above it (their alpha and both switches).
class CanvasGroup : public Component {
  public:
    float Alpha = 1;
    bool Interactable = true;
    bool BlocksRaycasts = true;
    bool IgnoreParentGroups = false;
    unsigned Roles() const override { return kRoleCanvasGroup; }

    // Whether the groups over `node` allow interaction.
    static bool GroupsAllowInteraction(const Node* node);
};

// Clips the drawing and the pointer hits of its subtree to its rectangle (axis-aligned on the screen).
class RectMask2D : public Component {
  public:
    unsigned Roles() const override { return kRoleClip; }
};

}  // namespace engine::ui
