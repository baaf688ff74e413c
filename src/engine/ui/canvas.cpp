/*
 * Lays out one canvas: the root gets its rectangle and its scale to pixels, layout components then
 * measure and place each axis, and a last walk fixes the final rectangles and transforms. The
 * horizontal axis is finished before the vertical one starts, so heights can follow from final
 * widths. Role masks let the walks pass over subtrees that hold no layout components.
 */
#include "engine/ui/canvas.h"

#include <cmath>

#include "engine/ui/layout.h"
#include "engine/ui/stage.h"

namespace engine::ui {

namespace {

constexpr unsigned kLayoutRoles = kRoleLayoutGroup | kRoleLayoutSelf;

// Measuring goes children first, so a group sees its child groups' totals.
void CalculateInputs(Node* node, Axis axis) {
    if (!node->ActiveSelf() || !(node->SubtreeRoles() & kRoleLayoutGroup)) return;
    for (int i = 0; i < node->ChildCount(); ++i) CalculateInputs(node->Child(i), axis);
    if (!(node->Roles() & kRoleLayoutGroup)) return;
    for (const auto& component : node->Components())
        if (auto* group = dynamic_cast<LayoutGroup*>(component.get()); group && group->Enabled)
            group->CalculateLayoutInput(axis);
}

// Placing goes parents first: a node sizes itself (fitters), then places its children (groups).
void SetLayout(Node* node, Axis axis) {
    if (!node->ActiveSelf()) return;
    // The parent's group may just have moved or resized this node, so its rectangle is worked out
    // anew first.
    if (node->Parent()) node->ComputeRect(node->Parent()->GetRect());
    if (node->Roles() & kRoleLayoutSelf) {
        for (const auto& component : node->Components()) {
            if (!component->Enabled) continue;
            if (auto* fitter = dynamic_cast<ContentSizeFitter*>(component.get())) fitter->SetLayout(axis);
            if (auto* fitter = dynamic_cast<AspectRatioFitter*>(component.get())) fitter->SetLayout(axis);
        }
        // A fitter may have changed the size; the groups below must place children in the new
        // rectangle.
        if (node->Parent()) node->ComputeRect(node->Parent()->GetRect());
    }
    if (node->Roles() & kRoleLayoutGroup)
        for (const auto& component : node->Components())
            if (auto* group = dynamic_cast<LayoutGroup*>(component.get()); group && group->Enabled)
                group->SetLayout(axis);
    for (int i = 0; i < node->ChildCount(); ++i) {
        // A child without layout work below it gets only its own rectangle here; Place() reaches
        // its descendants later.
        Node* child = node->Child(i);
        if (child->SubtreeRoles() & kLayoutRoles)
            SetLayout(child, axis);
        else
            child->ComputeRect(node->GetRect());
    }
}

// The final pass: every active node's rectangle and transform to screen pixels.
void Place(Node* node) {
    for (int i = 0; i < node->ChildCount(); ++i) {
        Node* child = node->Child(i);
        if (!child->ActiveSelf()) continue;
        child->ComputeRect(node->GetRect());
        child->ComputeWorld(node->LocalToWorld());
        Place(child);
    }
}

}  // namespace

Canvas::Canvas(Stage& stage, std::string name, int sortOrder)
    : SortOrder(sortOrder), stage_(stage), root_(new Node(std::move(name), nullptr, this)) {}

Canvas::~Canvas() = default;

float Canvas::ScaleFactorFor(Vec2 screen, Vec2 reference, float match) {
    // Without a usable size the factor is 1, which also keeps Layout() from dividing by zero.
    if (screen.x <= 0 || screen.y <= 0 || reference.x <= 0 || reference.y <= 0) return 1;
    const float logWidth = std::log2(screen.x / reference.x);
    const float logHeight = std::log2(screen.y / reference.y);
    // Blending logarithms treats doubling and halving alike. For 2160x1920 against 1080x1920 the
    // logs are 1 and 0: match 0 gives 2, match 1 gives 1, and match 0.5 gives about 1.41.
    return std::exp2(logWidth + (logHeight - logWidth) * match);
}

float Canvas::ScaleFactor() const {
    const Vec2 screen{static_cast<float>(stage_.ScreenWidth()), static_cast<float>(stage_.ScreenHeight())};
    return ScaleFactorFor(screen, ReferenceResolution, MatchWidthOrHeight);
}

void Canvas::Layout() {
    const float scale = ScaleFactor();
    const Vec2 screen{static_cast<float>(stage_.ScreenWidth()), static_cast<float>(stage_.ScreenHeight())};
    Node* root = root_.get();
    const Vec2 size = screen * (1 / scale);
    // The rectangle is centred on the root's origin, which the next line puts at mid-screen:
    // 1080x1920 at scale 1 runs from (-540, -960) to (540, 960).
    root->rect_ = {-size.x * 0.5f, -size.y * 0.5f, size.x, size.y};
    root->world_ = Affine::Compose(screen * 0.5f, 0, {scale, scale});
    if (root->SubtreeRoles() & kLayoutRoles) {
        for (Axis axis : {Axis::Horizontal, Axis::Vertical}) {
            CalculateInputs(root, axis);
            SetLayout(root, axis);
        }
    }
    Place(root);
    root->RecomputeSubtreeRoles();
}

}  // namespace engine::ui
