#pragma once
#include <memory>
#include <string>
#include <vector>

#include "engine/ui/canvas.h"
#include "engine/ui/event_system.h"

namespace engine::ui {

// The whole interface: the screen, its canvases and the event system. One per window; tests make their
// own. Everything here works without a window: set the screen size by hand.
//
// Per frame, in this order: events (EventSystem::HandleSdlEvent, or the synthetic calls), Update (every
// behaviour), the game's own late work, FinishFrame (deferred destruction, then layout), then drawing
// (Renderer::Draw).
class Stage {
  public:
    Stage();
    ~Stage();
    Stage(const Stage&) = delete;

    // A new canvas; canvases draw by ascending sort order, equal orders in creation order.
    Canvas* AddCanvas(std::string name, int sortOrder = 0);
    // Removes the canvas with its whole tree at the end of the frame (FinishFrame), like Node::Destroy;
    // until then it takes no updates, events, layout or drawing.
    void DestroyCanvas(Canvas* canvas);
    // In drawing order, without those being destroyed.
    const std::vector<Canvas*>& Canvases() const;

    // The screen in physical pixels (default 1080 x 1920). Setting it resets the safe area to the whole
    // screen unless a safe area was set explicitly.
    void SetScreenSize(int width, int height);
    int ScreenWidth() const { return screenWidth_; }
    int ScreenHeight() const { return screenHeight_; }
    // The safe area in screen pixels (x, y from the lower-left corner): the whole window on the desktop;
    // a phone port sets the cut-outs here.
    Rect SafeArea() const;
    void SetSafeArea(const Rect& pixels);

    EventSystem& Events() { return *events_; }

    // Runs every active behaviour's Update in tree order, canvases in drawing order.
    void Update(double gameDt, double realDt);
    // Destroys the nodes marked during the frame, then lays everything out.
    void FinishFrame();
    // Lays out every canvas (also done by the event system before it hit-tests).
    void Layout();
    // Frees the nodes marked by Node::Destroy.
    void DestroyPending();
    // How many nodes wait for destruction (tests).
    std::size_t PendingDestroyCount() const { return pending_.size(); }

  private:
    friend class Node;
    void MarkForDestroy(Node* node) { pending_.push_back(node->Ref()); }
    void SortCanvases();

    int screenWidth_ = 1080, screenHeight_ = 1920;
    bool customSafeArea_ = false;
    Rect safeArea_;
    std::vector<std::unique_ptr<Canvas>> canvases_;
    mutable std::vector<Canvas*> ordered_;
    mutable bool orderDirty_ = true;
    std::vector<NodeRef> pending_;
    std::vector<Canvas*> pendingCanvases_;
    std::vector<Behaviour*> behaviours_;  // this frame's, kept so a frame allocates nothing for them
    std::unique_ptr<EventSystem> events_;
};

}  // namespace engine::ui
