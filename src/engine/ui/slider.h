#pragma once
#include "engine/ui/selectable.h"

namespace engine::ui {

enum class SliderDirection { LeftToRight, RightToLeft, BottomToTop, TopToBottom };

// A slider (Unity's Slider): a value between MinValue and MaxValue shown by the fill rectangle's anchors
// and the handle's position; pressing on the track jumps to the pointer, dragging follows it (at once,
// without a drag threshold). Whole numbers snap to the nearest integer, halves to even.
class Slider : public Selectable, public DragHandler, public InitializePotentialDragHandler {
  public:
    Node* FillRect = nullptr;
    Node* HandleRect = nullptr;
    SliderDirection Direction = SliderDirection::LeftToRight;
    float MinValue = 0, MaxValue = 1;
    bool WholeNumbers = false;
    Event<float> OnValueChanged;

    float Value() const { return value_; }
    void SetValue(float value) { Set(value, true); }
    void SetValueWithoutNotify(float value) { Set(value, false); }
    // The value as 0..1 of the range.
    float NormalizedValue() const;
    void SetNormalizedValue(float normalized);
    // Places fill and handle for the current value (done on every change).
    void UpdateVisuals();

    void Update(double gameDt, double realDt) override;
    void OnPointerDown(PointerEvent& e) override;
    void OnDrag(PointerEvent& e) override;
    void OnInitializePotentialDrag(PointerEvent& e) override { e.UseDragThreshold = false; }

  private:
    void Set(float value, bool notify);
    float ClampValue(float value) const;
    void UpdateDrag(const PointerEvent& e);
    int AxisIndex() const;
    bool Reversed() const;
    float value_ = 0;
    Vec2 offset_;
};

}  // namespace engine::ui
