/*
 * Scrolls by changing Content's AnchoredPosition; drags, the wheel, Update and the normalized
 * setter all end in SetContentPosition. CalculateOffset is the shared bounds rule: for a proposed
 * move it gives the correction that brings the content back to the view's edge. A drag works from
 * the positions stored when it began, while Update measures Velocity during the drag and spends it
 * after release. Each movement type then decides how much of the correction is applied, and when.
 */
#include "engine/ui/scroll_rect.h"

#include <algorithm>
#include <cmath>

namespace engine::ui {

namespace {

// How far an elastic drag moves for `overStretching` units beyond the bounds: ever less.
float RubberDelta(float overStretching, float viewSize) {
    // The result approaches viewSize but never passes it. With a view of 100, being 100 over gives
    // (1 - 1 / 1.55) * 100, about 35.5; the sign follows the input.
    return (1 - 1 / (std::fabs(overStretching) * 0.55f / viewSize + 1)) * viewSize *
           (overStretching < 0 ? -1.0f : 1.0f);
}

// Unity's SmoothDamp: a critically damped spring towards `target`.
float SmoothDamp(float current, float target, float& velocity, float smoothTime, float dt) {
    // Keeps the division for omega finite when the smoothing time is zero.
    smoothTime = std::max(0.0001f, smoothTime);
    const float omega = 2 / smoothTime;
    const float x = omega * dt;
    // A cheap approximation of e^-x, accurate enough for the small x of a frame.
    const float exp = 1 / (1 + x + 0.48f * x * x + 0.235f * x * x * x);
    const float change = current - target;
    const float temp = (velocity + omega * change) * dt;
    velocity = (velocity - omega * temp) * exp;
    float output = target + (change + temp) * exp;
    // Catches overshoot: going from 0 to 10, an output of 10.5 is beyond the target, so it snaps
    // to 10 and the velocity is cleared.
    if ((target - current > 0) == (output > target)) {
        output = target;
        velocity = 0;
    }
    return output;
}

}  // namespace

Node* ScrollRect::ViewNode() const {
    return Viewport ? Viewport : GetNode();
}

// Needs Content to be set; the callers check that first.
void ScrollRect::Bounds(Rect& content, Rect& view) const {
    const Node* viewNode = ViewNode();
    view = viewNode->GetRect();
    const Affine toView = viewNode->LocalToWorld().Inverse() * Content->LocalToWorld();
    const Rect& r = Content->GetRect();
    const Vec2 a = toView.Apply(r.Min()), b = toView.Apply(r.Max());
    // A negative scale swaps the two mapped corners, hence min and fabs rather than a plain
    // difference.
    content = {std::min(a.x, b.x), std::min(a.y, b.y), std::fabs(b.x - a.x), std::fabs(b.y - a.y)};
    // Content smaller than the view counts as the view's size, shifted by its pivot.
    Vec2 min = content.Min(), size = content.Size();
    for (int axis = 0; axis < 2; ++axis) {
        const float excess = view.Size()[axis] - size[axis];
        if (excess <= 0) continue;
        // With a view of 0..100 and content at 60..100 with pivot 1, excess is 60 and center is 80
        // - 30 = 50, giving 0..100. Small content resting at its pivot's side therefore needs no
        // correction.
        const float center = min[axis] + size[axis] * 0.5f - excess * (Content->Pivot[axis] - 0.5f);
        size[axis] = view.Size()[axis];
        min[axis] = center - size[axis] * 0.5f;
    }
    content = {min.x, min.y, size.x, size.y};
}

// `delta` is a move not yet made, measured from where the content is now. The result is zero on a
// disabled axis and for Unrestricted movement.
Vec2 ScrollRect::CalculateOffset(Vec2 delta) const {
    Vec2 offset;
    if (MovementType == ui::MovementType::Unrestricted || !Content) return offset;
    Rect content, view;
    Bounds(content, view);
    const bool enabled[2] = {Horizontal, Vertical};
    for (int axis = 0; axis < 2; ++axis) {
        if (!enabled[axis]) continue;
        const float min = content.Min()[axis] + delta[axis], max = content.Max()[axis] + delta[axis];
        // For content 0..200 in a view 0..100, a delta of 30 opens a gap at the low edge and gives
        // -30; a delta of -130 puts the high edge at 70 and gives 30. Bounds makes the content at
        // least as large as the view, so one correction per axis is enough.
        if (min > view.Min()[axis])
            offset[axis] = view.Min()[axis] - min;
        else if (max < view.Max()[axis])
            offset[axis] = view.Max()[axis] - max;
    }
    return offset;
}

void ScrollRect::SetContentPosition(Vec2 position) {
    // A disabled axis keeps its present position, whatever the caller worked out for it.
    if (!Horizontal) position.x = Content->AnchoredPosition.x;
    if (!Vertical) position.y = Content->AnchoredPosition.y;
    if (position == Content->AnchoredPosition) return;
    Content->AnchoredPosition = position;
    // Bounds are read again before the next layout: place the content now.
    if (Node* parent = Content->Parent()) {
        Content->ComputeRect(parent->GetRect());
        Content->ComputeWorld(parent->LocalToWorld());
    }
}

void ScrollRect::OnBeginDrag(PointerEvent& e) {
    if (!IsActiveAndEnabled() || !Content) return;
    // Measured in the view's space, because Content itself moves during the drag.
    pointerStart_ = ViewNode()->ScreenToLocal(e.Position);
    contentStart_ = Content->AnchoredPosition;
    dragging_ = true;
}

void ScrollRect::OnDrag(PointerEvent& e) {
    if (!dragging_ || !IsActiveAndEnabled() || !Content) return;
    const Vec2 local = ViewNode()->ScreenToLocal(e.Position);
    // Worked out from the start of the drag each time, so rounding does not build up and returning
    // the pointer returns the content.
    Vec2 position = contentStart_ + (local - pointerStart_);
    const Vec2 offset = CalculateOffset(position - Content->AnchoredPosition);
    position += offset;
    if (MovementType == ui::MovementType::Elastic) {
        const Rect view = ViewNode()->GetRect();
        // The offset has already put the content on the edge; this lets part of the overshoot back
        // in. With a view 100 wide and an offset of -100, the content ends about 35.5 beyond the
        // edge.
        if (offset.x != 0) position.x -= RubberDelta(offset.x, view.width);
        if (offset.y != 0) position.y -= RubberDelta(offset.y, view.height);
    }
    SetContentPosition(position);
}

void ScrollRect::OnScroll(PointerEvent& e) {
    if (!IsActiveAndEnabled() || !Content) return;
    Vec2 delta = e.ScrollDelta;
    // Wheel up shows what lies above: the content moves down.
    delta.y = -delta.y;
    if (Vertical && !Horizontal) {
        // With one axis enabled, the stronger wheel direction drives it, so a sideways wheel can
        // scroll a vertical list.
        if (std::fabs(delta.x) > std::fabs(delta.y)) delta.y = delta.x;
        delta.x = 0;
    }
    if (Horizontal && !Vertical) {
        if (std::fabs(delta.y) > std::fabs(delta.x)) delta.x = delta.y;
        delta.y = 0;
    }
    Vec2 position = Content->AnchoredPosition + delta * ScrollSensitivity;
    // Elastic movement may leave the bounds here; Update then springs it back.
    if (MovementType == ui::MovementType::Clamped)
        position += CalculateOffset(position - Content->AnchoredPosition);
    SetContentPosition(position);
}

// Runs on real time, so the game's own time step has no influence on scrolling.
void ScrollRect::Update(double, double realDt) {
    if (!Content) return;
    const float dt = static_cast<float>(realDt);
    // An empty delta asks how far outside the bounds the content already is.
    const Vec2 offset = CalculateOffset({});
    if (!dragging_ && (offset != Vec2{} || Velocity != Vec2{})) {
        Vec2 position = Content->AnchoredPosition;
        for (int axis = 0; axis < 2; ++axis) {
            if (MovementType == ui::MovementType::Elastic && offset[axis] != 0) {
                float speed = Velocity[axis];
                position[axis] =
                    SmoothDamp(position[axis], position[axis] + offset[axis], speed, Elasticity, dt);
                if (std::fabs(speed) < 1) speed = 0;
                Velocity[axis] = speed;
            } else if (Inertia) {
                // DecelerationRate is the share of speed left after one second: at 0.135, a speed
                // of 100 falls to 13.5, whether in one step or in two of half a second (100, 36.7,
                // 13.5).
                Velocity[axis] *= std::pow(DecelerationRate, dt);
                if (std::fabs(Velocity[axis]) < 1) Velocity[axis] = 0;
                position[axis] += Velocity[axis] * dt;
            } else {
                Velocity[axis] = 0;
            }
        }
        if (MovementType == ui::MovementType::Clamped)
            position += CalculateOffset(position - Content->AnchoredPosition);
        SetContentPosition(position);
    }
    if (dragging_ && Inertia && dt > 0) {
        const Vec2 current = (Content->AnchoredPosition - previousPosition_) * (1 / dt);
        // Blends towards the measured speed to even out jerky input: a frame of 0.02 s takes 20%
        // of the difference. The cap keeps frames longer than 0.1 s from overshooting it.
        Velocity = Velocity + (current - Velocity) * std::min(1.0f, dt * 10);
    }
    // Stored when not dragging too, so the first frame of a drag measures only that frame's
    // movement.
    previousPosition_ = Content->AnchoredPosition;
}

float ScrollRect::VerticalNormalizedPosition() const {
    if (!Content) return 0;
    Rect content, view;
    Bounds(content, view);
    if (content.height <= view.height + 0.001f) return view.y > content.y ? 1.0f : 0.0f;
    // With a view at 0..100 and content 300 high starting at -100, this is 100 / 200 = 0.5.
    return (view.y - content.y) / (content.height - view.height);
}

void ScrollRect::SetVerticalNormalizedPosition(float value) {
    if (!Content) return;
    Rect content, view;
    Bounds(content, view);
    const float hidden = content.height - view.height;
    // The inverse of the getter: with 200 units hidden, value 1 puts the content's lower edge 200
    // below the view's. The value is not clamped, and nothing moves while Vertical is off.
    const float target = view.y - value * hidden;
    Vec2 position = Content->AnchoredPosition;
    position.y += target - content.y;
    SetContentPosition(position);
}

}  // namespace engine::ui
