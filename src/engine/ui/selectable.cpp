/*
 * Shows a control's interaction state as a tint on its target graphic. Pointer and selection
 * events only set flags; Update reduces them to one state and starts a transition when it differs
 * from the one shown. Several events between two updates therefore cause at most one transition.
 */
#include "engine/ui/selectable.h"

#include "engine/ui/effects.h"
#include "engine/ui/stage.h"

namespace engine::ui {

void Selectable::OnAttached() {
    // A graphic assigned beforehand is kept. The result may still be null, which the later uses
    // check for.
    if (!TargetGraphic) TargetGraphic = GetNode()->GetGraphic();
}

bool Selectable::IsInteractable() const {
    return Interactable && CanvasGroup::GroupsAllowInteraction(GetNode());
}

Selectable::SelectionState Selectable::CurrentSelectionState() const {
    // The order is the priority: a selected control under the pointer shows Selected, and a
    // disabled one shows Disabled even while pressed.
    if (!IsInteractable()) return SelectionState::Disabled;
    if (pointerDown_) return SelectionState::Pressed;
    if (selected_) return SelectionState::Selected;
    if (pointerInside_) return SelectionState::Highlighted;
    return SelectionState::Normal;
}

void Selectable::ApplyTransition(bool instant) {
    if (Transition != ColorTransition::ColorTint || !TargetGraphic) return;
    Color tint = Colors.NormalColor;
    switch (shown_) {
        case SelectionState::Normal:
            break;
        case SelectionState::Highlighted:
            tint = Colors.HighlightedColor;
            break;
        case SelectionState::Pressed:
            tint = Colors.PressedColor;
            break;
        case SelectionState::Selected:
            tint = Colors.SelectedColor;
            break;
        case SelectionState::Disabled:
            tint = Colors.DisabledColor;
            break;
    }
    // The multiplier scales alpha as well as the colour channels.
    const float m = Colors.ColorMultiplier;
    TargetGraphic->CrossFadeColor({tint.r * m, tint.g * m, tint.b * m, tint.a * m},
                                  instant ? 0 : Colors.FadeDuration);
}

void Selectable::Update(double, double realDt) {
    const SelectionState state = CurrentSelectionState();
    // The first update applies a tint even for Normal, and does so instantly; shownOnce_ is set
    // only after the call that reads it.
    if (!shownOnce_ || state != shown_) {
        shown_ = state;
        ApplyTransition(!shownOnce_);
        shownOnce_ = true;
    }
    if (TargetGraphic) TargetGraphic->Tick(realDt);
}

void Selectable::OnPointerDown(PointerEvent&) {
    if (!IsInteractable()) return;
    pointerDown_ = true;
    if (Stage* stage = GetNode()->GetStage()) stage->Events().SetSelected(GetNode());
}

void Selectable::OnPointerUp(PointerEvent&) {
    // Not tied to IsInteractable, so a control disabled during a press does not stay pressed.
    pointerDown_ = false;
}

void Selectable::OnPointerEnter(PointerEvent&) {
    pointerInside_ = true;
}

void Selectable::OnPointerExit(PointerEvent&) {
    pointerInside_ = false;
}

void Button::OnPointerClick(PointerEvent&) {
    if (!IsActiveAndEnabled() || !IsInteractable()) return;
    OnClick.Invoke();
}

}  // namespace engine::ui
