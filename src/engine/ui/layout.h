#pragma once
#include "engine/ui/node.h"

namespace engine::ui {

// Overrides of a node's layout sizes (Unity's LayoutElement). Negative values are "not set"; set values
// win over the sizes a text, an image or a group reports.
class LayoutElement : public Component {
  public:
    bool IgnoreLayout = false;
    float MinWidth = -1, MinHeight = -1;
    float PreferredWidth = -1, PreferredHeight = -1;
    float FlexibleWidth = -1, FlexibleHeight = -1;
    unsigned Roles() const override { return kRoleLayoutSource; }
};

// The layout sizes of a node: the highest-priority source with a value (a LayoutElement over the node's
// graphic and group), 0 by default; preferred is at least min.
namespace LayoutUtility {
float GetMinSize(const Node* node, Axis axis);
float GetPreferredSize(const Node* node, Axis axis);
float GetFlexibleSize(const Node* node, Axis axis);
bool IgnoresLayout(const Node* node);
}  // namespace LayoutUtility

struct Padding {
    float left = 0, right = 0, top = 0, bottom = 0;
};

// A vertical or horizontal layout group (Unity's HorizontalOrVerticalLayoutGroup): places its active
// children one after another with Padding and Spacing. With ChildControlWidth/Height it sets their sizes
// from their min, preferred and flexible sizes; with ChildForceExpand they share the spare room.
// Without control a child keeps its SizeDelta and is placed by ChildAlignment within its cell.
class LayoutGroup : public Component {
  public:
    ui::Padding Padding;
    float Spacing = 0;
    int ChildAlignment = 0;  // a TextAnchor value: 0 upper left .. 8 lower right
    bool ChildControlWidth = true, ChildControlHeight = true;
    bool ChildForceExpandWidth = true, ChildForceExpandHeight = true;

    unsigned Roles() const override { return kRoleLayoutGroup | kRoleLayoutSource; }
    // Stage passes: measure (children first), then place.
    void CalculateLayoutInput(Axis axis);
    void SetLayout(Axis axis);
    float TotalMin(Axis axis) const { return totalMin_[static_cast<int>(axis)]; }
    float TotalPreferred(Axis axis) const { return totalPreferred_[static_cast<int>(axis)]; }
    float TotalFlexible(Axis axis) const { return totalFlexible_[static_cast<int>(axis)]; }

  protected:
    explicit LayoutGroup(bool vertical) : vertical_(vertical) {}

  private:
    void ChildSizes(const Node* child, int axis, float& min, float& preferred, float& flexible) const;
    float StartOffset(int axis, float requiredSpaceWithoutPadding) const;
    float AlignmentOnAxis(int axis) const;
    // The children that take part in the layout, gathered into children_ (kept between frames, so laying
    // out a screen that did not change allocates nothing).
    const std::vector<Node*>& LayoutChildren();
    std::vector<Node*> children_;
    bool vertical_;
    float totalMin_[2] = {}, totalPreferred_[2] = {}, totalFlexible_[2] = {};
};

class VerticalLayoutGroup : public LayoutGroup {
  public:
    VerticalLayoutGroup() : LayoutGroup(true) {}
};
class HorizontalLayoutGroup : public LayoutGroup {
  public:
    HorizontalLayoutGroup() : LayoutGroup(false) {}
};

// Sizes its own node to its min or preferred size along each axis.
class ContentSizeFitter : public Component {
  public:
    enum class FitMode { Unconstrained, MinSize, PreferredSize };
    FitMode HorizontalFit = FitMode::Unconstrained;
    FitMode VerticalFit = FitMode::Unconstrained;
    unsigned Roles() const override { return kRoleLayoutSelf; }
    void SetLayout(Axis axis);
};

// Keeps its node at AspectRatio (width / height): one side follows the other, or the node fits inside
// the parent, or envelopes it (covers it entirely, overflowing one side).
class AspectRatioFitter : public Component {
  public:
    enum class AspectMode { None, WidthControlsHeight, HeightControlsWidth, FitInParent, EnvelopeParent };
    AspectMode Mode = AspectMode::None;
    float AspectRatio = 1;
    unsigned Roles() const override { return kRoleLayoutSelf; }
    void SetLayout(Axis axis);
};

}  // namespace engine::ui
