#pragma once
#include <SDL.h>

#include <map>
#include <string_view>
#include <vector>

#include "engine/ui/pointer_events.h"

namespace engine::ui {

class Stage;

// Pointer and keyboard input for one stage, after Unity's EventSystem with its standalone and touch
// input modules: press, release, click, drag (after a threshold), wheel, hover, selection.
//
// Press: the front-most pointer target under the pointer is hit; PointerDown goes up its ancestors to the
// first handler (else the press goes to the first click handler). A drag handler is looked up the same way.
// Once the pointer moves DragThreshold pixels from the press, BeginDrag and Drag go to the drag node; if
// that is not the pressed node, the pressed node gets PointerUp at once and loses its click.
// Release: PointerUp to the pressed node; Click when the click handler under the pointer is the pressed
// node; EndDrag to the drag node (with PointerEnter = the node under the pointer: the drop target).
// Pressing selects the first selectable above the hit (or clears the selection).
class EventSystem {
  public:
    explicit EventSystem(Stage& stage);
    EventSystem(const EventSystem&) = delete;

    // Physical pixels a pointer must move before a press becomes a drag.
    float DragThreshold = 10;
    // Reference units one mouse-wheel notch scrolls.
    float WheelStep = 60;
    // Mouse coordinates from SDL are in window points; pixels = points * this (high-DPI screens).
    Vec2 PointerScale{1, 1};

    // Translates one SDL event (mouse, touch, wheel, key, text); other events are ignored.
    void HandleSdlEvent(const SDL_Event& event);

    // --- direct pointer input in screen pixels, y DOWN (SDL's convention) ---
    void PointerDown(int pointerId, Vec2 screenPixels);
    void PointerMove(int pointerId, Vec2 screenPixels);
    void PointerUp(int pointerId, Vec2 screenPixels);
    void MouseMove(Vec2 screenPixels);  // hover without a press
    void Wheel(Vec2 screenPixels, Vec2 notches);
    void KeyDown(SDL_Keycode key, Uint16 modifiers = KMOD_NONE);
    void TextInput(std::string_view utf8);

    // --- synthetic input for tests and scripts, in canvas units of the first canvas (origin lower-left,
    // y up: what Node::GetRect and the anchors speak) ---
    void Tap(Vec2 canvasPoint);
    // Taps the centre of a node's rectangle.
    void Tap(const Node* node);
    // Presses at the first point, moves through the others and releases at the last.
    void DragAlong(const std::vector<Vec2>& canvasPath);
    void ScrollAt(Vec2 canvasPoint, float notches);
    void TypeText(std::string_view utf8) { TextInput(utf8); }
    void PressKey(SDL_Keycode key, Uint16 modifiers = KMOD_NONE) { KeyDown(key, modifiers); }
    // Canvas units of the first canvas to SDL screen pixels (y down), and the node's centre likewise.
    Vec2 CanvasToScreen(Vec2 canvasPoint) const;
    Vec2 NodeToScreen(const Node* node) const;

    // The front-most pointer target at a screen point (pixels, y up), honouring canvas groups, clips and
    // alpha thresholds; nullptr over nothing.
    Node* Raycast(Vec2 screenPixelsYUp);

    // The selection (input focus).
    Node* CurrentSelected() const { return selected_.Get(); }
    void SetSelected(Node* node);
    // True while some pointer is pressed.
    bool AnyPointerDown() const { return !pointers_.empty(); }

  private:
    struct Pointer {
        PointerEvent data;
        NodeRef press, drag, enter;
    };
    Vec2 ToYUp(Vec2 sdlPixels) const;
    void UpdateEnter(Pointer& pointer, Node* hit);
    void ProcessDrag(Pointer& pointer);
    void Release(Pointer& pointer);
    void SelectFromPress(Node* hit);
    void Refresh(Pointer& pointer);

    Stage& stage_;
    std::map<int, Pointer> pointers_;
    bool selecting_ = false;
    Pointer hover_;
    NodeRef selected_;
};

// Sends to the first node from `start` up that has a component of interface H, calling `call` on every
// such component there; returns that node or nullptr.
template <class H, class F>
Node* ExecuteHierarchy(Node* start, F&& call);
// The first node from `start` up with a component of interface H.
template <class H>
Node* FindHandler(Node* start);

template <class H>
Node* FindHandler(Node* start) {
    for (Node* node = start; node; node = node->Parent())
        for (const auto& component : node->Components())
            if (component->IsActiveAndEnabled() && dynamic_cast<H*>(component.get())) return node;
    return nullptr;
}

template <class H, class F>
Node* ExecuteHierarchy(Node* start, F&& call) {
    Node* target = FindHandler<H>(start);
    if (!target) return nullptr;
    std::vector<H*> handlers;
    for (const auto& component : target->Components())
        if (auto* handler = dynamic_cast<H*>(component.get()); handler && component->IsActiveAndEnabled())
            handlers.push_back(handler);
    for (H* handler : handlers) call(*handler);
    return target;
}

}  // namespace engine::ui
