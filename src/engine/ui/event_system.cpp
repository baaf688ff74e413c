/*
 * Turns SDL input, or taps and drags made in code, into calls on the handler components of stage
 * nodes. The pointer methods lay out the stage, flip the position to y-up, raycast and update the
 * entered nodes before they call press, drag or click handlers. A pressed pointer lives in
 * pointers_ from PointerDown to PointerUp; hover_ tracks the mouse in between, lending its entered
 * node to the press and taking it back at release. Keys and text go to the selected node alone.
 */
#include "engine/ui/event_system.h"

#include <type_traits>

#include "engine/log.h"
#include "engine/ui/effects.h"
#include "engine/ui/graphic.h"
#include "engine/ui/stage.h"

namespace engine::ui {

namespace {

// Pointer ids share one map: finger ids are masked to 0 to 0xFFFFF, so -1 and 1 << 20 can never
// collide with them.
constexpr int kMousePointer = -1;
constexpr int kSyntheticPointer = 1 << 20;

// Runs `call` on every enabled component of exactly this node that implements H. A release also reaches
// a node hidden while it was pressed, so that its press state does not stick.
template <class H, class F>
void ExecuteOn(Node* node, F&& call) {
    if (!node || node->IsDestroyed()) return;
    constexpr bool kEvenInactive = std::is_same_v<H, PointerUpHandler>;
    // Handlers are gathered before the first call, so one that adds a component does not disturb
    // the loop over Components().
    std::vector<H*> handlers;
    for (const auto& component : node->Components())
        if (auto* handler = dynamic_cast<H*>(component.get());
            handler && (kEvenInactive ? component->Enabled : component->IsActiveAndEnabled()))
            handlers.push_back(handler);
    for (H* handler : handlers) call(*handler);
}

struct RaycastState {
    Vec2 point;
    Node* hit = nullptr;
};

// Visits the tree in drawing order and lets later hits overwrite earlier ones, so the node drawn
// last wins. `blocks` is passed by value, so a group's setting reaches its subtree but not its
// siblings.
void RaycastNode(Node* node, bool blocks, RaycastState& state) {
    if (!node->ActiveSelf() || node->MarkedForDestroy()) return;
    const unsigned roles = node->Roles();
    if (roles & kRoleCanvasGroup)
        if (auto* group = node->GetComponent<CanvasGroup>(); group && group->Enabled)
            blocks = group->IgnoreParentGroups ? group->BlocksRaycasts : blocks && group->BlocksRaycasts;
    if (roles & (kRoleClip | kRoleGraphic)) {
        const Vec2 local = node->ScreenToLocal(state.point);
        const bool inside = node->GetRect().Contains(local);
        if (roles & kRoleClip)
            if (auto* mask = node->GetComponent<RectMask2D>(); mask && mask->Enabled && !inside) return;
        Graphic* graphic = node->GetGraphic();
        if (blocks && inside && graphic && graphic->Enabled && graphic->RaycastTarget &&
            graphic->HitAt(local))
            state.hit = node;
    }
    for (int i = 0; i < node->ChildCount(); ++i) RaycastNode(node->Child(i), blocks, state);
}

}  // namespace

EventSystem::EventSystem(Stage& stage) : stage_(stage) {}

// Tries the last canvas first and stops at the first one hit. The caller has to run
// stage_.Layout() beforehand, because the test uses node rectangles.
Node* EventSystem::Raycast(Vec2 screenPixelsYUp) {
    const auto& canvases = stage_.Canvases();
    for (auto it = canvases.rbegin(); it != canvases.rend(); ++it) {
        if (!(*it)->Enabled) continue;
        RaycastState state{screenPixelsYUp};
        RaycastNode((*it)->Root(), true, state);
        if (state.hit) return state.hit;
    }
    return nullptr;
}

Vec2 EventSystem::ToYUp(Vec2 sdlPixels) const {
    return {sdlPixels.x, static_cast<float>(stage_.ScreenHeight()) - sdlPixels.y};
}

void EventSystem::HandleSdlEvent(const SDL_Event& event) {
    const Vec2 screen{static_cast<float>(stage_.ScreenWidth()), static_cast<float>(stage_.ScreenHeight())};
    switch (event.type) {
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            // SDL can also report touches as mouse events; the finger cases below handle those, so
            // accepting them here would press twice.
            if (event.button.which == SDL_TOUCH_MOUSEID || event.button.button != SDL_BUTTON_LEFT) return;
            const Vec2 at =
                Vec2{static_cast<float>(event.button.x), static_cast<float>(event.button.y)} * PointerScale;
            if (event.type == SDL_MOUSEBUTTONDOWN)
                PointerDown(kMousePointer, at);
            else
                PointerUp(kMousePointer, at);
            return;
        }
        case SDL_MOUSEMOTION: {
            if (event.motion.which == SDL_TOUCH_MOUSEID) return;
            const Vec2 at =
                Vec2{static_cast<float>(event.motion.x), static_cast<float>(event.motion.y)} * PointerScale;
            // While the left button is down the motion belongs to the press and can drag;
            // otherwise it only hovers.
            if (pointers_.count(kMousePointer))
                PointerMove(kMousePointer, at);
            else
                MouseMove(at);
            return;
        }
        case SDL_MOUSEWHEEL: {
            if (event.wheel.which == SDL_TOUCH_MOUSEID) return;
            const float flip = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
            int x = 0, y = 0;
            SDL_GetMouseState(&x, &y);
            Wheel(Vec2{static_cast<float>(x), static_cast<float>(y)} * PointerScale,
                  {event.wheel.preciseX * flip, event.wheel.preciseY * flip});
            return;
        }
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            if (event.tfinger.touchId == SDL_MOUSE_TOUCHID) return;
            const int id = static_cast<int>(event.tfinger.fingerId & 0xFFFFF);
            // Finger coordinates run from 0 to 1 across the window, so they are scaled by the
            // stage size and not by PointerScale.
            const Vec2 at{event.tfinger.x * screen.x, event.tfinger.y * screen.y};
            if (event.type == SDL_FINGERDOWN)
                PointerDown(id, at);
            else if (event.type == SDL_FINGERMOTION)
                PointerMove(id, at);
            else
                PointerUp(id, at);
            return;
        }
        case SDL_KEYDOWN:
            KeyDown(event.key.keysym.sym, event.key.keysym.mod);
            return;
        case SDL_TEXTINPUT:
            TextInput(event.text.text);
            return;
        default:
            return;
    }
}

void EventSystem::UpdateEnter(Pointer& pointer, Node* hit) {
    Node* old = pointer.enter.Get();
    pointer.data.PointerEnter = hit;
    if (old == hit) return;
    // Finds the nearest ancestor both nodes share; it and everything above it stay entered. Moving
    // from A/B/C to A/D exits C and B, then enters D, with no call on A. With no hit the search
    // runs to null, so the whole old chain exits.
    Node* common = old;
    while (common && !(hit && hit->IsSelfOrDescendantOf(common))) common = common->Parent();
    for (Node* node = old; node && node != common; node = node->Parent())
        ExecuteOn<PointerExitHandler>(node, [&](PointerExitHandler& h) { h.OnPointerExit(pointer.data); });
    for (Node* node = hit; node && node != common; node = node->Parent())
        ExecuteOn<PointerEnterHandler>(node, [&](PointerEnterHandler& h) { h.OnPointerEnter(pointer.data); });
    pointer.enter = hit ? hit->Ref() : NodeRef();
}

// The event carries raw node pointers; they are read again from the refs before handlers run,
// since ProcessDrag may have dropped the press.
void EventSystem::Refresh(Pointer& pointer) {
    pointer.data.PointerPress = pointer.press.Get();
    pointer.data.PointerDrag = pointer.drag.Get();
}

void EventSystem::SelectFromPress(Node* hit) {
    // Pressing anything that is not the current selection clears it (a selectable selects itself next).
    if (FindHandler<SelectHandler>(hit) != CurrentSelected()) SetSelected(nullptr);
}

void EventSystem::PointerDown(int pointerId, Vec2 screenPixels) {
    stage_.Layout();
    const bool fresh = !pointers_.count(pointerId);
    Pointer& pointer = pointers_[pointerId];
    // The press takes over what the mouse already hovers, so UpdateEnter does not send a second
    // enter for it.
    if (fresh && pointerId == kMousePointer) pointer.enter = hover_.enter;
    PointerEvent& data = pointer.data;
    data.PointerId = pointerId;
    data.Position = data.PressPosition = ToYUp(screenPixels);
    data.Delta = {};
    data.Dragging = false;
    data.EligibleForClick = true;
    data.UseDragThreshold = true;
    Node* hit = Raycast(data.Position);
    UpdateEnter(pointer, hit);
    // Runs before the down handlers, so a control that selects itself in them is not cleared
    // again.
    SelectFromPress(hit);
    Node* press =
        ExecuteHierarchy<PointerDownHandler>(hit, [&](PointerDownHandler& h) { h.OnPointerDown(data); });
    // A node that handles clicks but not presses still has to be remembered, or Release would
    // never click it.
    if (!press) press = FindHandler<PointerClickHandler>(hit);
    pointer.press = press ? press->Ref() : NodeRef();
    Node* drag = FindHandler<DragHandler>(hit);
    pointer.drag = drag ? drag->Ref() : NodeRef();
    Refresh(pointer);
    ExecuteOn<InitializePotentialDragHandler>(
        drag, [&](InitializePotentialDragHandler& h) { h.OnInitializePotentialDrag(data); });
}

void EventSystem::PointerMove(int pointerId, Vec2 screenPixels) {
    auto it = pointers_.find(pointerId);
    if (it == pointers_.end()) return;
    stage_.Layout();
    Pointer& pointer = it->second;
    const Vec2 position = ToYUp(screenPixels);
    pointer.data.Delta = position - pointer.data.Position;
    pointer.data.Position = position;
    UpdateEnter(pointer, Raycast(position));
    ProcessDrag(pointer);
}

void EventSystem::ProcessDrag(Pointer& pointer) {
    PointerEvent& data = pointer.data;
    Node* drag = pointer.drag.Get();
    if (!drag || (data.Delta.x == 0 && data.Delta.y == 0)) return;
    if (!data.Dragging) {
        // The distance is measured from the press position, so slow moves add up: with a threshold
        // of 10, a pointer 9.2 pixels away still waits and one 11.3 pixels away starts the drag.
        const float moved = (data.Position - data.PressPosition).Length();
        if (data.UseDragThreshold && moved < DragThreshold) return;
        Refresh(pointer);
        ExecuteOn<BeginDragHandler>(drag, [&](BeginDragHandler& h) { h.OnBeginDrag(data); });
        // Set only after the begin handlers have run; Release sends OnEndDrag only when it is set.
        data.Dragging = true;
    }
    if (Node* press = pointer.press.Get(); press && press != drag) {
        // The drag belongs to another node (a list under a button): the button is released, no click.
        Refresh(pointer);
        ExecuteOn<PointerUpHandler>(press, [&](PointerUpHandler& h) { h.OnPointerUp(data); });
        data.EligibleForClick = false;
        pointer.press = NodeRef();
    }
    Refresh(pointer);
    // Looked up again because the begin and up handlers may have run since `drag` was read.
    ExecuteOn<DragHandler>(pointer.drag.Get(), [&](DragHandler& h) { h.OnDrag(data); });
}

void EventSystem::PointerUp(int pointerId, Vec2 screenPixels) {
    auto it = pointers_.find(pointerId);
    if (it == pointers_.end()) return;
    stage_.Layout();
    Pointer& pointer = it->second;
    const Vec2 position = ToYUp(screenPixels);
    pointer.data.Delta = position - pointer.data.Position;
    pointer.data.Position = position;
    Node* hit = Raycast(position);
    UpdateEnter(pointer, hit);
    // Release compares the press with PointerEnter, so UpdateEnter has to come first.
    Release(pointer);
    // A lifted finger or synthetic pointer hovers nothing, so it exits all it had entered; the
    // mouse is still there and gives its entered node back to hover_.
    if (pointerId != kMousePointer)
        UpdateEnter(pointer, nullptr);
    else
        hover_.enter = pointer.enter;
    pointers_.erase(pointerId);
}

void EventSystem::Release(Pointer& pointer) {
    PointerEvent& data = pointer.data;
    Refresh(pointer);
    Node* press = pointer.press.Get();
    ExecuteOn<PointerUpHandler>(press, [&](PointerUpHandler& h) { h.OnPointerUp(data); });
    // A click needs the release to land on something whose click handler is the pressed node:
    // sliding off a button before letting go gives OnPointerUp but no click.
    if (press && data.EligibleForClick && FindHandler<PointerClickHandler>(data.PointerEnter) == press)
        ExecuteOn<PointerClickHandler>(press, [&](PointerClickHandler& h) { h.OnPointerClick(data); });
    if (Node* drag = pointer.drag.Get(); drag && data.Dragging)
        ExecuteOn<EndDragHandler>(drag, [&](EndDragHandler& h) { h.OnEndDrag(data); });
    data.Dragging = false;
    pointer.press = pointer.drag = NodeRef();
}

void EventSystem::MouseMove(Vec2 screenPixels) {
    stage_.Layout();
    hover_.data.PointerId = kMousePointer;
    const Vec2 position = ToYUp(screenPixels);
    hover_.data.Delta = position - hover_.data.Position;
    hover_.data.Position = position;
    UpdateEnter(hover_, Raycast(position));
}

void EventSystem::Wheel(Vec2 screenPixels, Vec2 notches) {
    stage_.Layout();
    PointerEvent data;
    data.PointerId = kMousePointer;
    data.Position = ToYUp(screenPixels);
    data.ScrollDelta = notches * WheelStep;
    data.PointerEnter = Raycast(data.Position);
    ExecuteHierarchy<ScrollHandler>(data.PointerEnter, [&](ScrollHandler& h) { h.OnScroll(data); });
}

void EventSystem::KeyDown(SDL_Keycode key, Uint16 modifiers) {
    const KeyEvent event{key, modifiers};
    ExecuteOn<KeyboardHandler>(CurrentSelected(), [&](KeyboardHandler& h) { h.OnKeyDown(event); });
}

void EventSystem::TextInput(std::string_view utf8) {
    ExecuteOn<KeyboardHandler>(CurrentSelected(), [&](KeyboardHandler& h) { h.OnTextInput(utf8); });
}

void EventSystem::SetSelected(Node* node) {
    if (selecting_) {
        Log::Warn("ui: selection changed while it was changing; ignored");
        return;
    }
    Node* old = CurrentSelected();
    if (old == node) return;
    // Makes a nested SetSelected from a handler return early. OnDeselect runs while the old node
    // is still the selected one, OnSelect when the new one already is.
    selecting_ = true;
    ExecuteOn<DeselectHandler>(old, [](DeselectHandler& h) { h.OnDeselect(); });
    selected_ = node ? node->Ref() : NodeRef();
    ExecuteOn<SelectHandler>(node, [](SelectHandler& h) { h.OnSelect(); });
    selecting_ = false;
}

Vec2 EventSystem::CanvasToScreen(Vec2 canvasPoint) const {
    const auto& canvases = stage_.Canvases();
    const float scale = canvases.empty() ? 1.0f : canvases.front()->ScaleFactor();
    // With a scale of 2 and a height of 1080, canvas point (100, 200) becomes (200, 680).
    return {canvasPoint.x * scale, static_cast<float>(stage_.ScreenHeight()) - canvasPoint.y * scale};
}

Vec2 EventSystem::NodeToScreen(const Node* node) const {
    stage_.Layout();
    const Vec2 center = node->ScreenCenter();
    return {center.x, static_cast<float>(stage_.ScreenHeight()) - center.y};
}

void EventSystem::Tap(Vec2 canvasPoint) {
    const Vec2 at = CanvasToScreen(canvasPoint);
    // The synthetic id keeps this press apart from a real mouse or finger, and the normal path
    // runs in full: down, up, click, then exit.
    PointerDown(kSyntheticPointer, at);
    PointerUp(kSyntheticPointer, at);
}

void EventSystem::Tap(const Node* node) {
    const Vec2 at = NodeToScreen(node);
    PointerDown(kSyntheticPointer, at);
    PointerUp(kSyntheticPointer, at);
}

// Three points give a down, two moves and an up at the last one; a single point is just a tap.
void EventSystem::DragAlong(const std::vector<Vec2>& canvasPath) {
    if (canvasPath.empty()) return;
    PointerDown(kSyntheticPointer, CanvasToScreen(canvasPath.front()));
    for (size_t i = 1; i < canvasPath.size(); ++i)
        PointerMove(kSyntheticPointer, CanvasToScreen(canvasPath[i]));
    PointerUp(kSyntheticPointer, CanvasToScreen(canvasPath.back()));
}

// Scrolls vertically only; Wheel multiplies the notches by WheelStep.
void EventSystem::ScrollAt(Vec2 canvasPoint, float notches) {
    Wheel(CanvasToScreen(canvasPoint), {0, notches});
}

}  // namespace engine::ui
