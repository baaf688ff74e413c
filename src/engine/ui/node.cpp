/*
 * Keeps the interface tree and turns anchor-based rectangle values into screen positions. Each
 * node owns its children and components, while parent_, canvas_ and graphic_ are plain pointers
 * that every tree edit has to keep right. ComputeRect needs the parent's rectangle and
 * ComputeWorld the parent's transform, so parents are laid out first, and the screen queries read
 * what those two stored. Role bits of attached components are gathered up the chain of ancestors.
 * Destroy just marks a node and queues it with the stage.
 */
#include "engine/ui/node.h"

#include <algorithm>

#include "engine/log.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/stage.h"

namespace engine::ui {

// alive_ points at this very object and is shared with its NodeRefs, so a node must keep its
// address: tree edits move the unique_ptr, not the node.
Node::Node(std::string name, Node* parent, Canvas* canvas)
    : Name(std::move(name)), parent_(parent), canvas_(canvas), alive_(std::make_shared<Node*>(this)) {}

Node::~Node() {
    // Children go first, so a component never outlives the node above it.
    children_.clear();
    // alive_ is cleared last, so handles still resolve to this node while its children and
    // components are being destroyed.
    components_.clear();
    *alive_ = nullptr;
}

Node* Node::AddChild(std::string name) {
    // The constructor is private, so std::make_unique could not call it.
    children_.push_back(std::unique_ptr<Node>(new Node(std::move(name), this, canvas_)));
    return children_.back().get();
}

bool Node::IsSelfOrDescendantOf(const Node* ancestor) const {
    for (const Node* node = this; node; node = node->parent_)
        if (node == ancestor) return true;
    return false;
}

// A null parent or a root node leaves the tree as it is; the current parent turns the call into a
// plain reorder.
void Node::SetParent(Node* parent, int index) {
    if (!parent || !parent_ || parent == parent_) {
        if (parent == parent_ && parent_) SetSiblingIndex(index);
        return;
    }
    if (parent->IsSelfOrDescendantOf(this)) {
        Log::Warn("ui: refused to move node '" + Name + "' under its own subtree");
        return;
    }
    auto& siblings = parent_->children_;
    auto it =
        std::find_if(siblings.begin(), siblings.end(), [this](const auto& c) { return c.get() == this; });
    // Ownership must be taken out before the erase, which would otherwise delete this node in the
    // middle of its own method.
    std::unique_ptr<Node> self = std::move(*it);
    siblings.erase(it);
    auto& target = parent->children_;
    const size_t at =
        index < 0 || static_cast<size_t>(index) > target.size() ? target.size() : static_cast<size_t>(index);
    target.insert(target.begin() + static_cast<std::ptrdiff_t>(at), std::move(self));
    parent_ = parent;
    if (canvas_ != parent->canvas_) SetCanvasRecursive(parent->canvas_);
    // Bits are only added here. The former ancestors keep theirs and may over-report until
    // RecomputeSubtreeRoles runs, which costs a needless visit but hides no component.
    for (Node* node = parent; node; node = node->parent_) node->subtreeRoles_ |= subtreeRoles_;
}

void Node::SetCanvasRecursive(Canvas* canvas) {
    canvas_ = canvas;
    for (auto& child : children_) child->SetCanvasRecursive(canvas);
}

int Node::SiblingIndex() const {
    if (!parent_) return 0;
    const auto& siblings = parent_->children_;
    for (size_t i = 0; i < siblings.size(); ++i)
        if (siblings[i].get() == this) return static_cast<int>(i);
    return 0;
}

void Node::SetSiblingIndex(int index) {
    if (!parent_) return;
    auto& siblings = parent_->children_;
    const int from = SiblingIndex();
    const int last = static_cast<int>(siblings.size()) - 1;
    const int to = index < 0 || index > last ? last : index;
    if (from == to) return;
    std::unique_ptr<Node> self = std::move(siblings[static_cast<size_t>(from)]);
    siblings.erase(siblings.begin() + from);
    // `to` is the final position, so it needs no correction after the erase: moving A to 2 in [A,
    // B, C] leaves [B, C], and inserting at 2 gives [B, C, A].
    siblings.insert(siblings.begin() + to, std::move(self));
}

Node* Node::FindChild(const std::string& name) const {
    for (const auto& child : children_)
        if (child->Name == name) return child.get();
    return nullptr;
}

bool Node::ActiveInHierarchy() const {
    for (const Node* node = this; node; node = node->parent_)
        if (!node->active_) return false;
    return true;
}

void Node::Destroy() {
    if (destroyed_) return;
    if (!parent_) {
        Log::Warn("ui: a canvas root cannot be destroyed");
        return;
    }
    // Descendants are not flagged; IsDestroyed finds them by walking up. The flag also keeps a
    // second call from queueing the node twice.
    destroyed_ = true;
    canvas_->GetStage().MarkForDestroy(this);
}

bool Node::IsDestroyed() const {
    for (const Node* node = this; node; node = node->parent_)
        if (node->destroyed_) return true;
    return false;
}

// The component is linked and stored before OnAttached runs, so that hook can already use GetNode
// and find itself through GetComponent. Whatever reports kRoleGraphic must derive from Graphic,
// because the cast is unchecked.
Component* Node::Attach(std::unique_ptr<Component> component) {
    Component* raw = component.get();
    raw->node_ = this;
    const unsigned roles = raw->Roles();
    if (roles & kRoleGraphic) {
        if (graphic_)
            Log::Warn("ui: node '" + Name + "' already has a graphic; the new one is not drawn");
        else
            graphic_ = static_cast<Graphic*>(raw);
    }
    roles_ |= roles;
    for (Node* node = this; node; node = node->parent_) node->subtreeRoles_ |= roles;
    components_.push_back(std::move(component));
    raw->OnAttached();
    return raw;
}

// Works from the leaves up and replaces the old bits, which drops those left behind by moved
// children.
void Node::RecomputeSubtreeRoles() {
    unsigned roles = roles_;
    for (auto& child : children_) {
        child->RecomputeSubtreeRoles();
        roles |= child->subtreeRoles_;
    }
    subtreeRoles_ = roles;
}

// Moves the lower-left corner and keeps the upper-right one. With size 100, pivot 0.5 and position
// 0 the minimum is -50; setting -20 gives offset 30, size 70 and position 15, so the corners are
// -20 and 50.
void Node::SetOffsetMin(Vec2 value) {
    const Vec2 offset = value - OffsetMin();
    SizeDelta = SizeDelta - offset;
    AnchoredPosition += offset * (Vec2{1, 1} - Pivot);
}

void Node::SetOffsetMax(Vec2 value) {
    const Vec2 offset = value - OffsetMax();
    SizeDelta += offset;
    AnchoredPosition += offset * Pivot;
}

void Node::SetSizeWithCurrentAnchors(Axis axis, float size) {
    const int i = static_cast<int>(axis);
    const float parentSize = parent_ ? parent_->rect_.Size()[i] : 0;
    // The anchors already span part of the parent: for a parent of 400, anchors 0.25 to 0.75 and a
    // wanted size of 300, the delta is 300 - 200 = 100.
    SizeDelta[i] = size - parentSize * (AnchorMax[i] - AnchorMin[i]);
}

void Node::SetInsetAndSizeFromParentEdge(Edge edge, float inset, float size) {
    const int i = edge == Edge::Top || edge == Edge::Bottom ? 1 : 0;
    const bool end = edge == Edge::Top || edge == Edge::Right;
    AnchorMin[i] = AnchorMax[i] = end ? 1.0f : 0.0f;
    SizeDelta[i] = size;
    // The position is that of the pivot, so the part of the size between pivot and edge is added
    // to the inset. Top edge, inset 10, size 40, pivot 0.5 gives -30, which puts the upper side at
    // -10.
    AnchoredPosition[i] = end ? -inset - size * (1 - Pivot[i]) : inset + size * Pivot[i];
}

// parentRect is in the parent's own space, with its origin at the parent's pivot, and so is
// localPosition_. A parent from x = -200 to 200 with anchors 0 to 1 and a SizeDelta of -20 gives a
// width of 380.
void Node::ComputeRect(const Rect& parentRect) {
    const Vec2 anchorMin = parentRect.Min() + parentRect.Size() * AnchorMin;
    const Vec2 anchorMax = parentRect.Min() + parentRect.Size() * AnchorMax;
    const Vec2 size = anchorMax - anchorMin + SizeDelta;
    localPosition_ = anchorMin + (anchorMax - anchorMin) * Pivot + AnchoredPosition;
    rect_ = {-Pivot.x * size.x, -Pivot.y * size.y, size.x, size.y};
}

// Reads localPosition_, so ComputeRect must have run first in the same layout.
void Node::ComputeWorld(const Affine& parentWorld) {
    world_ = parentWorld * Affine::Compose(localPosition_, Rotation, LocalScale);
}

Vec2 Node::LocalToScreen(Vec2 local) const {
    return world_.Apply(local);
}

Vec2 Node::ScreenToLocal(Vec2 screenPixelsYUp) const {
    return world_.Inverse().Apply(screenPixelsYUp);
}

// All four corners are transformed because rotation or a negative scale can make any of them the
// extreme one.
Rect Node::ScreenBounds() const {
    const Vec2 corners[4] = {world_.Apply(rect_.Min()), world_.Apply({rect_.x + rect_.width, rect_.y}),
                             world_.Apply(rect_.Max()), world_.Apply({rect_.x, rect_.y + rect_.height})};
    float x0 = corners[0].x, x1 = x0, y0 = corners[0].y, y1 = y0;
    for (const Vec2& c : corners) {
        x0 = std::min(x0, c.x);
        x1 = std::max(x1, c.x);
        y0 = std::min(y0, c.y);
        y1 = std::max(y1, c.y);
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

Stage* Node::GetStage() const {
    return canvas_ ? &canvas_->GetStage() : nullptr;
}

bool Component::IsActiveAndEnabled() const {
    return Enabled && node_->ActiveInHierarchy() && !node_->IsDestroyed();
}

}  // namespace engine::ui
