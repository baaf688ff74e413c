/*
 * Keeps one value and maps it to and from positions along the slider's axis. Changes go through
 * Set, which clamps, skips values that make no difference, places the visuals and then notifies.
 * Pointer input becomes a 0..1 fraction of the track and takes the same route. Update places the
 * visuals again each frame, so direct changes to the public fields also show.
 */
#include "engine/ui/slider.h"

#include <algorithm>

#include "engine/rounding.h"

namespace engine::ui {

int Slider::AxisIndex() const {
    return Direction == SliderDirection::LeftToRight || Direction == SliderDirection::RightToLeft ? 0 : 1;
}

bool Slider::Reversed() const {
    return Direction == SliderDirection::RightToLeft || Direction == SliderDirection::TopToBottom;
}

float Slider::ClampValue(float value) const {
    // std::clamp needs its bounds in order; sorting them allows MinValue to be above MaxValue.
    float clamped = std::clamp(value, std::min(MinValue, MaxValue), std::max(MinValue, MaxValue));
    if (WholeNumbers) clamped = static_cast<float>(RoundHalfEven(clamped));
    return clamped;
}

float Slider::NormalizedValue() const {
    if (MaxValue == MinValue) return 0;
    // The clamp matters when the range was changed after the value was set: a value of 0 in 5..10
    // would give -1. A reversed range works too: 4 in 10..0 gives -6 / -10 = 0.6.
    return std::clamp((value_ - MinValue) / (MaxValue - MinValue), 0.0f, 1.0f);
}

void Slider::SetNormalizedValue(float normalized) {
    SetValue(MinValue + (MaxValue - MinValue) * normalized);
}

void Slider::Set(float value, bool notify) {
    const float next = ClampValue(value);
    // Compares after clamping, so asking for 12 on a 0..10 slider already at 10 raises no event.
    if (next == value_) return;
    value_ = next;
    UpdateVisuals();
    if (notify) OnValueChanged.Invoke(value_);
}

void Slider::UpdateVisuals() {
    const int axis = AxisIndex();
    const float shown = Reversed() ? 1 - NormalizedValue() : NormalizedValue();
    if (FillRect) {
        Vec2 anchorMin{0, 0}, anchorMax{1, 1};
        // At 0.25 the fill spans anchors 0..0.25; reversed, shown is 0.75 and it spans 0.75..1,
        // growing from the far end.
        if (Reversed())
            anchorMin[axis] = shown;
        else
            anchorMax[axis] = shown;
        FillRect->AnchorMin = anchorMin;
        FillRect->AnchorMax = anchorMax;
    }
    if (HandleRect) {
        Vec2 anchorMin{0, 0}, anchorMax{1, 1};
        // Equal anchors pin the handle to one point of the axis; across it the handle spans its
        // parent.
        anchorMin[axis] = anchorMax[axis] = shown;
        HandleRect->AnchorMin = anchorMin;
        HandleRect->AnchorMax = anchorMax;
    }
}

void Slider::Update(double gameDt, double realDt) {
    Selectable::Update(gameDt, realDt);
    UpdateVisuals();
}

void Slider::UpdateDrag(const PointerEvent& e) {
    // The parent's rectangle is the track, since the anchors are fractions of it.
    const Node* clickRect = HandleRect ? HandleRect->Parent() : FillRect ? FillRect->Parent() : nullptr;
    if (!clickRect) return;
    const Rect rect = clickRect->GetRect();
    const int axis = AxisIndex();
    // An empty track would mean dividing by zero below.
    if (rect.Size()[axis] <= 0) return;
    const Vec2 local = clickRect->ScreenToLocal(e.Position) - offset_;
    const float t = std::clamp((local[axis] - rect.Min()[axis]) / rect.Size()[axis], 0.0f, 1.0f);
    SetNormalizedValue(Reversed() ? 1 - t : t);
}

void Slider::OnPointerDown(PointerEvent& e) {
    if (!IsActiveAndEnabled() || !IsInteractable()) return;
    Selectable::OnPointerDown(e);
    offset_ = {};
    if (HandleRect) {
        // Grabbing the handle keeps it where it was grabbed instead of jumping to its centre.
        const Vec2 local = HandleRect->ScreenToLocal(e.Position);
        if (HandleRect->GetRect().Contains(local)) {
            // UpdateDrag subtracts this grab point on later drags; the press itself leaves the
            // value alone.
            offset_ = local;
            return;
        }
    }
    UpdateDrag(e);
}

void Slider::OnDrag(PointerEvent& e) {
    if (!IsActiveAndEnabled() || !IsInteractable()) return;
    UpdateDrag(e);
}

}  // namespace engine::ui
