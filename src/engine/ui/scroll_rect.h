#pragma once
#include "engine/ui/node.h"
#include "engine/ui/pointer_events.h"

namespace engine::ui {

enum class MovementType { Unrestricted, Elastic, Clamped };

// A scroll view (Unity's ScrollRect): dragging anywhere over it moves Content inside Viewport; released,
// the content keeps its velocity (Inertia) and, with Elastic movement, springs back inside the bounds.
// Clamped movement never leaves the bounds. The mouse wheel scrolls by EventSystem::WheelStep per notch
// times ScrollSensitivity. Put a RectMask2D on the viewport to clip the content.
class ScrollRect : public Behaviour,
                   public InitializePotentialDragHandler,
                   public BeginDragHandler,
                   public DragHandler,
                   public EndDragHandler,
                   public ScrollHandler {
  public:
    Node* Content = nullptr;
    Node* Viewport = nullptr;  // nullptr: the scroll view's own node
    bool Horizontal = true, Vertical = true;
    ui::MovementType MovementType = ui::MovementType::Elastic;
    float Elasticity = 0.1f;
    bool Inertia = true;
    float DecelerationRate = 0.135f;
    float ScrollSensitivity = 1;
    Vec2 Velocity;

    // 0 at the bottom, 1 at the top of the scrollable range (1 when the content fits).
    float VerticalNormalizedPosition() const;
    void SetVerticalNormalizedPosition(float value);
    void StopMovement() { Velocity = {}; }
    bool IsDragging() const { return dragging_; }

    void Update(double gameDt, double realDt) override;
    void OnInitializePotentialDrag(PointerEvent&) override { Velocity = {}; }
    void OnBeginDrag(PointerEvent& e) override;
    void OnDrag(PointerEvent& e) override;
    void OnEndDrag(PointerEvent&) override { dragging_ = false; }
    void OnScroll(PointerEvent& e) override;

  private:
    Node* ViewNode() const;
    // Content's bounds and the view's, in the view's space, the content widened to the view when smaller.
    void Bounds(Rect& content, Rect& view) const;
    Vec2 CalculateOffset(Vec2 delta) const;
    void SetContentPosition(Vec2 position);
    bool dragging_ = false;
    Vec2 pointerStart_, contentStart_, previousPosition_;
};

}  // namespace engine::ui
