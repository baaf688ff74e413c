#pragma once
#include <memory>
#include <string>
#include <vector>

#include "engine/ui/geometry.h"

namespace engine::ui {

class Canvas;
class Component;
class Graphic;
class Node;
class Stage;

enum class Axis { Horizontal = 0, Vertical = 1 };
enum class Edge { Left, Right, Bottom, Top };

// A weak handle to a node: Get() is the node while it exists and nullptr once it has been destroyed
// (at the end of the frame in which Destroy was called). Routines that touch nodes hold these.
class NodeRef {
  public:
    NodeRef() = default;
    Node* Get() const { return alive_ ? *alive_ : nullptr; }
    explicit operator bool() const { return Get() != nullptr; }
    Node* operator->() const { return Get(); }

  private:
    friend class Node;
    explicit NodeRef(std::shared_ptr<Node*> alive) : alive_(std::move(alive)) {}
    std::shared_ptr<Node*> alive_;
};

// A weak handle to a component: valid while its node exists.
template <class T>
class ComponentRef {
  public:
    ComponentRef() = default;
    ComponentRef(T* component);
    T* Get() const { return node_ ? component_ : nullptr; }
    explicit operator bool() const { return Get() != nullptr; }
    T* operator->() const { return Get(); }

  private:
    NodeRef node_;
    T* component_ = nullptr;
};

// One element of the interface tree, with the rectangle rules of a Unity RectTransform:
//
//   anchors (AnchorMin, AnchorMax) pick a sub-rectangle of the parent's rectangle (0..1 of its size);
//   SizeDelta is this rectangle's size minus the anchors' rectangle's size;
//   AnchoredPosition moves the Pivot (0..1 of this rectangle) away from the point the pivot takes
//   inside the anchors' rectangle. OffsetMin / OffsetMax are the lower-left and upper-right corners
//   relative to the anchor corners (derived from the three above; setting them changes both).
//
// Reference units, y up. Fields are public and read at the next layout; GetRect() is the rectangle of the
// last layout, in the node's own space (its origin at the pivot).
//
//   Node* panel = parent->AddChild("Panel");
//   panel->AnchorMin = {0, 1}; panel->AnchorMax = {1, 1}; panel->Pivot = {0.5f, 1};
//   panel->SizeDelta = {0, 180};
//   panel->AddComponent<Image>()->Color = Color::Hex("#FFF3D6");
//
// A node owns its children and its components. Destroy() is deferred to the end of the frame
// (Stage::FinishFrame), so a node destroyed during an update, an event or a loop stays valid until then;
// a destroyed node no longer updates, draws or receives pointer events.
class Node {
  public:
    ~Node();
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    std::string Name;
    Vec2 AnchorMin{0.5f, 0.5f};
    Vec2 AnchorMax{0.5f, 0.5f};
    Vec2 Pivot{0.5f, 0.5f};
    Vec2 AnchoredPosition{};
    Vec2 SizeDelta{100, 100};
    Vec2 LocalScale{1, 1};
    // Degrees, counter-clockwise, about the pivot.
    float Rotation = 0;

    // --- the tree ---
    // A new child, last among the siblings (drawn on top of them), with default rectangle values.
    Node* AddChild(std::string name);
    Node* Parent() const { return parent_; }
    int ChildCount() const { return static_cast<int>(children_.size()); }
    Node* Child(int index) const { return children_[static_cast<size_t>(index)].get(); }
    // Moves this node under `parent` at `index` (-1: last), keeping its rectangle values (not its world
    // position). Moving a node under itself or its own subtree is refused with a warning.
    void SetParent(Node* parent, int index = -1);
    int SiblingIndex() const;
    void SetSiblingIndex(int index);
    void SetAsLastSibling() { SetSiblingIndex(-1); }
    void SetAsFirstSibling() { SetSiblingIndex(0); }
    bool IsSelfOrDescendantOf(const Node* ancestor) const;
    // The first child with this name, or nullptr.
    Node* FindChild(const std::string& name) const;

    void SetActive(bool active) { active_ = active; }
    bool ActiveSelf() const { return active_; }
    bool ActiveInHierarchy() const;

    // Marks this node and its subtree for destruction at the end of the frame.
    void Destroy();
    bool IsDestroyed() const;
    // Destroy was called on this node itself (tree walks from the root need not ask the ancestors).
    bool MarkedForDestroy() const { return destroyed_; }
    NodeRef Ref() const { return NodeRef(alive_); }

    // --- components ---
    // Adds a component built from `args`; the node owns it. `n->AddComponent<Image>()->Color = ...`.
    template <class T, class... Args>
    T* AddComponent(Args&&... args);
    template <class T>
    T* GetComponent() const;
    // This node's component of type T, else the nearest ancestor's.
    template <class T>
    T* GetComponentInParent() const;
    const std::vector<std::unique_ptr<Component>>& Components() const { return components_; }
    // The node's image or text (one per node), or nullptr.
    Graphic* GetGraphic() const { return graphic_; }

    // --- the rectangle ---
    Vec2 OffsetMin() const { return AnchoredPosition - SizeDelta * Pivot; }
    Vec2 OffsetMax() const { return AnchoredPosition + SizeDelta * (Vec2{1, 1} - Pivot); }
    void SetOffsetMin(Vec2 value);
    void SetOffsetMax(Vec2 value);
    // Sets the size along one axis, whatever the anchors (uses the parent's last rectangle).
    void SetSizeWithCurrentAnchors(Axis axis, float size);
    // Anchors this node to one edge of the parent at `inset` from it, with `size` along that axis.
    void SetInsetAndSizeFromParentEdge(Edge edge, float inset, float size);
    // The rectangle of the last layout in the node's own space: x, y = -Pivot * size.
    const Rect& GetRect() const { return rect_; }
    // Node space to screen pixels (origin bottom-left, y up) as of the last layout, and back.
    const Affine& LocalToWorld() const { return world_; }
    Vec2 LocalToScreen(Vec2 local) const;
    Vec2 ScreenToLocal(Vec2 screenPixelsYUp) const;
    // The rectangle's centre in screen pixels, y up.
    Vec2 ScreenCenter() const { return LocalToScreen(rect_.Center()); }
    // The axis-aligned bounds of the rectangle on the screen, in pixels, y up.
    Rect ScreenBounds() const;

    Canvas* GetCanvas() const { return canvas_; }
    Stage* GetStage() const;

    // Layout internals (Stage and the layout components).
    void ComputeRect(const Rect& parentRect);
    void ComputeWorld(const Affine& parentWorld);
    unsigned Roles() const { return roles_; }
    unsigned SubtreeRoles() const { return subtreeRoles_; }
    void RecomputeSubtreeRoles();

  private:
    friend class Canvas;
    friend class Stage;
    Node(std::string name, Node* parent, Canvas* canvas);
    Component* Attach(std::unique_ptr<Component> component);
    void SetCanvasRecursive(Canvas* canvas);

    Node* parent_ = nullptr;
    Canvas* canvas_ = nullptr;
    std::vector<std::unique_ptr<Node>> children_;
    std::vector<std::unique_ptr<Component>> components_;
    Graphic* graphic_ = nullptr;
    unsigned roles_ = 0;
    bool active_ = true;
    bool destroyed_ = false;
    std::shared_ptr<Node*> alive_;
    unsigned subtreeRoles_ = 0;  // this node's and its descendants' roles (may over-report)
    Vec2 localPosition_;
    Rect rect_;
    Affine world_;
};

// What a component takes part in, so the stage's passes skip nodes quickly.
enum Role : unsigned {
    kRoleGraphic = 1u << 0,
    kRoleBehaviour = 1u << 1,
    kRoleLayoutSource = 1u << 2,  // reports min / preferred / flexible sizes
    kRoleLayoutGroup = 1u << 3,   // places its children
    kRoleLayoutSelf = 1u << 4,    // sizes its own node (fitters)
    kRoleClip = 1u << 5,          // clips drawing and pointer hits of its subtree
    kRoleCanvasGroup = 1u << 6,
    kRoleEffect = 1u << 7,     // shadow, outline
    kRoleTextInput = 1u << 8,  // an input field (draws a caret over its text)
};

// Something attached to a node. Enabled components take part in drawing, layout, events and updates.
class Component {
  public:
    virtual ~Component() = default;
    Node* GetNode() const { return node_; }
    bool Enabled = true;
    // Enabled, and the node active in the hierarchy and not destroyed.
    bool IsActiveAndEnabled() const;
    virtual unsigned Roles() const { return 0; }
    // Called once when attached to its node.
    virtual void OnAttached() {}

  private:
    friend class Node;
    Node* node_ = nullptr;
};

// A component with a per-frame update: `gameDt` is the scaled step (0 while paused), `realDt` the real
// one. Stage::Update calls it once per frame on every active, enabled behaviour, in tree order.
class Behaviour : public Component {
  public:
    unsigned Roles() const override { return kRoleBehaviour; }
    virtual void Update(double gameDt, double realDt) = 0;
};

template <class T, class... Args>
T* Node::AddComponent(Args&&... args) {
    return static_cast<T*>(Attach(std::make_unique<T>(std::forward<Args>(args)...)));
}

template <class T>
T* Node::GetComponent() const {
    for (const auto& component : components_)
        if (auto* typed = dynamic_cast<T*>(component.get())) return typed;
    return nullptr;
}

template <class T>
T* Node::GetComponentInParent() const {
    for (const Node* node = this; node; node = node->parent_)
        if (T* found = node->GetComponent<T>()) return found;
    return nullptr;
}

template <class T>
ComponentRef<T>::ComponentRef(T* component)
    : node_(component ? component->GetNode()->Ref() : NodeRef()), component_(component) {}

}  // namespace engine::ui
