#pragma once
#include <SDL.h>

#include <string_view>

#include "engine/ui/geometry.h"
#include "engine/ui/node.h"

namespace engine::ui {

// One pointer's state as handlers see it, after Unity's PointerEventData. Positions are screen pixels
// with y up (origin at the lower-left corner), like Node::LocalToScreen.
struct PointerEvent {
    int PointerId = -1;            // -1 the left mouse button, else the touch finger
    Vec2 Position;                 // now
    Vec2 Delta;                    // since the previous event of this pointer
    Vec2 PressPosition;            // where it went down
    Vec2 ScrollDelta;              // wheel: reference units (EventSystem::WheelStep per notch), y up
    Node* PointerEnter = nullptr;  // the front-most pointer target under the pointer now
    Node* PointerPress = nullptr;  // the node that took the press (down handler, else click handler)
    Node* PointerDrag = nullptr;   // the node that takes the drag
    bool Dragging = false;
    bool EligibleForClick = false;
    // A handler of InitializePotentialDrag may turn this off so that the drag starts at once (sliders).
    bool UseDragThreshold = true;
    // The element under the pointer at this moment (the drop target when a drag ends); may be nullptr.
    Node* CurrentRaycast() const { return PointerEnter; }
};

// The handler interfaces: a component implements the events it wants. An event goes to the first node,
// from the hit node up through its ancestors, that has a component implementing it, and to every such
// component on that node.
struct PointerEnterHandler {
    virtual void OnPointerEnter(PointerEvent& e) = 0;
};
struct PointerExitHandler {
    virtual void OnPointerExit(PointerEvent& e) = 0;
};
struct PointerDownHandler {
    virtual void OnPointerDown(PointerEvent& e) = 0;
};
struct PointerUpHandler {
    virtual void OnPointerUp(PointerEvent& e) = 0;
};
struct PointerClickHandler {
    virtual void OnPointerClick(PointerEvent& e) = 0;
};
struct InitializePotentialDragHandler {
    virtual void OnInitializePotentialDrag(PointerEvent& e) = 0;
};
struct BeginDragHandler {
    virtual void OnBeginDrag(PointerEvent& e) = 0;
};
struct DragHandler {
    virtual void OnDrag(PointerEvent& e) = 0;
};
struct EndDragHandler {
    virtual void OnEndDrag(PointerEvent& e) = 0;
};
struct ScrollHandler {
    virtual void OnScroll(PointerEvent& e) = 0;
};
// Selection (input focus): the event system's current selected node.
struct SelectHandler {
    virtual void OnSelect() = 0;
};
struct DeselectHandler {
    virtual void OnDeselect() = 0;
};

// A key press as the selected node sees it.
struct KeyEvent {
    SDL_Keycode Key = SDLK_UNKNOWN;
    Uint16 Modifiers = KMOD_NONE;
    bool Ctrl() const { return (Modifiers & (KMOD_CTRL | KMOD_GUI)) != 0; }
};
// Keyboard input goes to the components of the selected node.
struct KeyboardHandler {
    virtual void OnKeyDown(const KeyEvent& e) = 0;
    // Typed text, UTF-8 (one or more characters).
    virtual void OnTextInput(std::string_view utf8) = 0;
};

}  // namespace engine::ui
