#pragma once
#include "engine/ui/event.h"
#include "engine/ui/graphic.h"
#include "engine/ui/pointer_events.h"

namespace engine::ui {

// The tint multipliers of a colour transition (Unity's ColorBlock and its defaults).
struct ColorBlock {
    Color NormalColor{1, 1, 1, 1};
    Color HighlightedColor{0.9608f, 0.9608f, 0.9608f, 1};
    Color PressedColor{0.7843f, 0.7843f, 0.7843f, 1};
    Color SelectedColor{0.9608f, 0.9608f, 0.9608f, 1};
    Color DisabledColor{0.7843f, 0.7843f, 0.7843f, 0.502f};
    float ColorMultiplier = 1;
    float FadeDuration = 0.1f;
};

enum class ColorTransition { None, ColorTint };

// The base of the interactive controls (Unity's Selectable): interactable, a target graphic that shows
// the state by a colour tint, hover, press and selection. Disabled when not Interactable or when a
// canvas group above forbids interaction.
class Selectable : public Behaviour,
                   public PointerDownHandler,
                   public PointerUpHandler,
                   public PointerEnterHandler,
                   public PointerExitHandler,
                   public SelectHandler,
                   public DeselectHandler {
  public:
    enum class SelectionState { Normal, Highlighted, Pressed, Selected, Disabled };

    bool Interactable = true;
    ColorTransition Transition = ColorTransition::ColorTint;
    ColorBlock Colors;
    // Shows the state; defaults to the node's own graphic when added.
    Graphic* TargetGraphic = nullptr;

    void OnAttached() override;
    bool IsInteractable() const;
    SelectionState CurrentSelectionState() const;
    void Update(double gameDt, double realDt) override;

    void OnPointerDown(PointerEvent& e) override;
    void OnPointerUp(PointerEvent& e) override;
    void OnPointerEnter(PointerEvent& e) override;
    void OnPointerExit(PointerEvent& e) override;
    void OnSelect() override { selected_ = true; }
    void OnDeselect() override { selected_ = false; }
    bool IsPointerDown() const { return pointerDown_; }

  private:
    void ApplyTransition(bool instant);
    bool pointerDown_ = false, pointerInside_ = false, selected_ = false;
    bool shownOnce_ = false;
    SelectionState shown_ = SelectionState::Normal;
};

// A button: a click while interactable invokes OnClick.
class Button : public Selectable, public PointerClickHandler {
  public:
    Event<> OnClick;
    void OnPointerClick(PointerEvent& e) override;
};

}  // namespace engine::ui
