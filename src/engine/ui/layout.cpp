/*
 * Measures and places the children of layout groups one axis at a time, and sizes nodes that fit
 * their content or keep an aspect ratio. CalculateLayoutInput stores a group's totals, and the
 * size lookup reads them when an outer group or a fitter asks about that node, so inner groups
 * must be measured before outer ones. SetLayout then divides the group's actual size using the
 * totals of the same axis, so measuring has to come before placing.
 */
#include "engine/ui/layout.h"

#include <algorithm>
#include <limits>

#include "engine/ui/graphic.h"

namespace engine::ui {

namespace LayoutUtility {

namespace {

enum class Property { Min, Preferred, Flexible };

// The value of the highest-priority source that sets it (a LayoutElement has priority 1 over the
// graphic's and the group's 0); among equal priorities the largest value.
float Get(const Node* node, Axis axis, Property property, float fallback) {
    float value = fallback;
    // Starts below both priorities, so the first source with a value replaces the fallback rather
    // than being compared with it.
    int best = std::numeric_limits<int>::min();
    const bool horizontal = axis == Axis::Horizontal;
    for (const auto& component : node->Components()) {
        if (!component->Enabled || !(component->Roles() & kRoleLayoutSource)) continue;
        int priority = 0;
        float v = -1;
        if (auto* element = dynamic_cast<const LayoutElement*>(component.get())) {
            priority = 1;
            if (property == Property::Min) v = horizontal ? element->MinWidth : element->MinHeight;
            if (property == Property::Preferred)
                v = horizontal ? element->PreferredWidth : element->PreferredHeight;
            if (property == Property::Flexible)
                v = horizontal ? element->FlexibleWidth : element->FlexibleHeight;
        } else if (auto* group = dynamic_cast<const LayoutGroup*>(component.get())) {
            v = property == Property::Min         ? group->TotalMin(axis)
                : property == Property::Preferred ? group->TotalPreferred(axis)
                                                  : group->TotalFlexible(axis);
        } else if (auto* graphic = dynamic_cast<const Graphic*>(component.get())) {
            v = property == Property::Min         ? graphic->MinSize(axis)
                : property == Property::Preferred ? graphic->PreferredSize(axis)
                                                  : graphic->FlexibleSize(axis);
        }
        // An unset value leaves best alone, so a LayoutElement without a preferred width does not
        // hide an image's 64. Zero counts as set and would win over that 64.
        if (priority < best || v < 0) continue;
        if (priority > best) {
            value = v;
            best = priority;
        } else {
            value = std::max(value, v);
        }
    }
    return value;
}

}  // namespace

float GetMinSize(const Node* node, Axis axis) {
    return Get(node, axis, Property::Min, 0);
}

float GetPreferredSize(const Node* node, Axis axis) {
    return std::max(GetMinSize(node, axis), Get(node, axis, Property::Preferred, 0));
}

float GetFlexibleSize(const Node* node, Axis axis) {
    return Get(node, axis, Property::Flexible, 0);
}

bool IgnoresLayout(const Node* node) {
    // A disabled element does not count, so its node takes part in the layout again.
    const LayoutElement* element = node->GetComponent<LayoutElement>();
    return element && element->Enabled && element->IgnoreLayout;
}

}  // namespace LayoutUtility

const std::vector<Node*>& LayoutGroup::LayoutChildren() {
    // The returned reference is to this shared list, and the next call on the same group clears
    // it; do not call again while looping over the result.
    std::vector<Node*>& children = children_;
    children.clear();
    const Node* node = GetNode();
    for (int i = 0; i < node->ChildCount(); ++i) {
        Node* child = node->Child(i);
        if (child->ActiveSelf() && !child->IsDestroyed() && !LayoutUtility::IgnoresLayout(child))
            children.push_back(child);
    }
    return children;
}

void LayoutGroup::ChildSizes(const Node* child, int axis, float& min, float& preferred,
                             float& flexible) const {
    const bool control = axis == 0 ? ChildControlWidth : ChildControlHeight;
    const bool expand = axis == 0 ? ChildForceExpandWidth : ChildForceExpandHeight;
    const Axis a = static_cast<Axis>(axis);
    // An uncontrolled child reports its SizeDelta as both min and preferred, so it never gives way
    // when space is short. Force-expand below can still enlarge its cell, though not the child
    // itself.
    if (!control) {
        min = preferred = child->SizeDelta[axis];
        flexible = 0;
    } else {
        min = LayoutUtility::GetMinSize(child, a);
        preferred = LayoutUtility::GetPreferredSize(child, a);
        flexible = LayoutUtility::GetFlexibleSize(child, a);
    }
    // Raises only smaller values: a flexible size of 0 becomes 1, while 3 stays 3 and takes a
    // larger share.
    if (expand) flexible = std::max(flexible, 1.0f);
}

float LayoutGroup::AlignmentOnAxis(int axis) const {
    // The value is row times 3 plus column, giving a factor of 0, 0.5 or 1: for 5 the column is 2,
    // so 1 horizontally, and the row is 1, so 0.5 vertically.
    return axis == 0 ? static_cast<float>(ChildAlignment % 3) * 0.5f
                     : static_cast<float>(ChildAlignment / 3) * 0.5f;
}

float LayoutGroup::StartOffset(int axis, float requiredSpaceWithoutPadding) const {
    const float padding = axis == 0 ? Padding.left + Padding.right : Padding.top + Padding.bottom;
    const float available = GetNode()->GetRect().Size()[axis];
    // For width 300, padding 10 on each side and 100 required, the surplus is 180, and centring
    // starts at 10 + 90 = 100. Content that is too large makes it negative, so centred or
    // far-aligned content starts before the padding.
    const float surplus = available - (requiredSpaceWithoutPadding + padding);
    return (axis == 0 ? Padding.left : Padding.top) + surplus * AlignmentOnAxis(axis);
}

void LayoutGroup::CalculateLayoutInput(Axis a) {
    const int axis = static_cast<int>(a);
    const float padding = axis == 0 ? Padding.left + Padding.right : Padding.top + Padding.bottom;
    // True for the width of a vertical group and the height of a horizontal one. There the largest
    // child decides the total; along the group's own direction the children add up.
    const bool alongOtherAxis = vertical_ != (axis == 1);
    float totalMin = padding, totalPreferred = padding, totalFlexible = 0;
    const std::vector<Node*>& children = LayoutChildren();
    for (const Node* child : children) {
        float min, preferred, flexible;
        ChildSizes(child, axis, min, preferred, flexible);
        if (alongOtherAxis) {
            totalMin = std::max(min + padding, totalMin);
            totalPreferred = std::max(preferred + padding, totalPreferred);
            totalFlexible = std::max(flexible, totalFlexible);
        } else {
            totalMin += min + Spacing;
            totalPreferred += preferred + Spacing;
            totalFlexible += flexible;
        }
    }
    // The loop added Spacing after the last child as well: three children of 50 with spacing 10
    // come to 180, and 170 is right. With no children nothing was added, so nothing is taken off.
    if (!alongOtherAxis && !children.empty()) {
        totalMin -= Spacing;
        totalPreferred -= Spacing;
    }
    totalMin_[axis] = totalMin;
    totalPreferred_[axis] = std::max(totalMin, totalPreferred);
    totalFlexible_[axis] = totalFlexible;
}

namespace {

// Unity's SetChildAlongAxis: anchor the child to the left (or top) edge at `pos`.
void SetChildAlongAxis(Node* child, int axis, float pos, float size) {
    child->SetInsetAndSizeFromParentEdge(axis == 0 ? Edge::Left : Edge::Top, pos, size);
}

// For children the group does not size: SizeDelta is passed as the size, the same figure
// ChildSizes reported for them.
void SetChildAlongAxis(Node* child, int axis, float pos) {
    child->SetInsetAndSizeFromParentEdge(axis == 0 ? Edge::Left : Edge::Top, pos, child->SizeDelta[axis]);
}

}  // namespace

void LayoutGroup::SetLayout(Axis a) {
    const int axis = static_cast<int>(a);
    const float size = GetNode()->GetRect().Size()[axis];
    const bool control = axis == 0 ? ChildControlWidth : ChildControlHeight;
    const float alignment = AlignmentOnAxis(axis);
    const bool alongOtherAxis = vertical_ != (axis == 1);
    const float padding = axis == 0 ? Padding.left + Padding.right : Padding.top + Padding.bottom;
    const std::vector<Node*>& children = LayoutChildren();
    if (alongOtherAxis) {
        const float innerSize = size - padding;
        for (Node* child : children) {
            float min, preferred, flexible;
            ChildSizes(child, axis, min, preferred, flexible);
            // Each child is sized on its own here. With size 200 and inner size 180, a child of
            // min 20 and preferred 100 gets 100, or 180 if it is flexible. The inner max keeps the
            // upper bound from falling below min, which std::clamp requires.
            const float required = std::clamp(innerSize, min, std::max(min, flexible > 0 ? size : preferred));
            const float start = StartOffset(axis, required);
            // An uncontrolled child keeps its size and is shifted within its cell: 100 wide in a
            // cell of 180 with alignment 0.5, it moves by 40.
            if (control)
                SetChildAlongAxis(child, axis, start, required);
            else
                SetChildAlongAxis(child, axis, start + (required - child->SizeDelta[axis]) * alignment);
        }
        return;
    }
    float pos = axis == 0 ? Padding.left : Padding.top;
    float flexibleMultiplier = 0;
    const float surplus = size - TotalPreferred(a);
    if (surplus > 0) {
        // With nothing flexible the whole block is moved by the alignment; StartOffset adds the
        // padding itself, so it is taken out of the total here. Otherwise the spare room is shared
        // by weight: 90 over flexible sizes 1 and 2 gives 30 and 60.
        if (TotalFlexible(a) == 0)
            pos = StartOffset(axis, TotalPreferred(a) - padding);
        else
            flexibleMultiplier = surplus / TotalFlexible(a);
    }
    float minMaxLerp = 0;
    // Below the preferred total, children shrink towards min together: totals 100 and 200 with
    // size 150 give 0.5, so a child of min 20 and preferred 60 gets 40. Below the min total they
    // stay at min and overflow. Equal totals are left out because they would divide by zero.
    if (TotalMin(a) != TotalPreferred(a))
        minMaxLerp = std::clamp((size - TotalMin(a)) / (TotalPreferred(a) - TotalMin(a)), 0.0f, 1.0f);
    for (Node* child : children) {
        float min, preferred, flexible;
        ChildSizes(child, axis, min, preferred, flexible);
        float childSize = min + (preferred - min) * minMaxLerp;
        childSize += flexible * flexibleMultiplier;
        if (control)
            SetChildAlongAxis(child, axis, pos, childSize);
        else
            SetChildAlongAxis(child, axis, pos + (childSize - child->SizeDelta[axis]) * alignment);
        // Advances by the cell and not by the child's own size, so an uncontrolled child does not
        // disturb the spacing of the cells after it.
        pos += childSize + Spacing;
    }
}

void ContentSizeFitter::SetLayout(Axis axis) {
    const FitMode fit = axis == Axis::Horizontal ? HorizontalFit : VerticalFit;
    if (fit == FitMode::Unconstrained) return;
    // For a node that is also a group these sizes come from its stored totals, so the group must
    // have been measured on this axis beforehand.
    const float size = fit == FitMode::MinSize ? LayoutUtility::GetMinSize(GetNode(), axis)
                                               : LayoutUtility::GetPreferredSize(GetNode(), axis);
    GetNode()->SetSizeWithCurrentAnchors(axis, size);
}

void AspectRatioFitter::SetLayout(Axis axis) {
    Node* node = GetNode();
    const Rect rect = node->GetRect();
    // A ratio of zero or less counts as 1, which keeps the divisions below defined.
    const float ratio = AspectRatio > 0 ? AspectRatio : 1;
    switch (Mode) {
        case AspectMode::None:
            return;
        case AspectMode::HeightControlsWidth:
            if (axis == Axis::Horizontal)
                node->SetSizeWithCurrentAnchors(Axis::Horizontal, rect.height * ratio);
            return;
        case AspectMode::WidthControlsHeight:
            // Acts only in the vertical pass, using the width the node has by then.
            if (axis == Axis::Vertical) node->SetSizeWithCurrentAnchors(Axis::Vertical, rect.width / ratio);
            return;
        case AspectMode::FitInParent:
        case AspectMode::EnvelopeParent: {
            // Both sides are set together in the horizontal pass, so the vertical pass has nothing
            // to do. A node without a parent is left alone.
            if (axis != Axis::Horizontal || !node->Parent()) return;
            const Vec2 parent = node->Parent()->GetRect().Size();
            // With the anchors stretched over the parent, SizeDelta is the difference from the
            // parent's size, and zero means equal.
            node->AnchorMin = {0, 0};
            node->AnchorMax = {1, 1};
            node->AnchoredPosition = {0, 0};
            // For a 200x100 parent and ratio 1, fitting sets x to 100 - 200 = -100, a 100x100
            // node, while enveloping sets y to 200 - 100 = 100, a 200x200 node.
            Vec2 sizeDelta{0, 0};
            // Fit: the side that would overflow follows the other; envelope: the side that would fall short.
            if ((parent.y * ratio < parent.x) != (Mode == AspectMode::FitInParent))
                sizeDelta.y = parent.x / ratio - parent.y;
            else
                sizeDelta.x = parent.y * ratio - parent.x;
            node->SizeDelta = sizeDelta;
            return;
        }
    }
}

}  // namespace engine::ui
