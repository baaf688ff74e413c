/*
 * Keeps the canvases and runs the per-frame work on their trees. Update gathers the active
 * behaviours into a list and then calls them, while FinishFrame frees what was marked for
 * destruction and then lays out what remains. Removal is deferred: nodes and canvases wait in
 * pending lists, so raw pointers gathered during a frame stay usable until DestroyPending runs.
 */
#include "engine/ui/stage.h"

#include <algorithm>

namespace engine::ui {

namespace {

void CollectBehaviours(Node* node, std::vector<Behaviour*>& out) {
    // An inactive or marked node cuts off its whole subtree, as does one whose subtree roles show
    // no behaviour. Parents are collected before their children.
    if (!node->ActiveSelf() || node->MarkedForDestroy() || !(node->SubtreeRoles() & kRoleBehaviour)) return;
    if (node->Roles() & kRoleBehaviour)
        for (const auto& component : node->Components())
            if (component->Roles() & kRoleBehaviour) out.push_back(static_cast<Behaviour*>(component.get()));
    for (int i = 0; i < node->ChildCount(); ++i) CollectBehaviours(node->Child(i), out);
}

}  // namespace

Stage::Stage() : events_(std::make_unique<EventSystem>(*this)) {}

// Members are destroyed in reverse order of declaration, so the event system goes before the
// canvases.
Stage::~Stage() = default;

Canvas* Stage::AddCanvas(std::string name, int sortOrder) {
    canvases_.push_back(std::make_unique<Canvas>(*this, std::move(name), sortOrder));
    return canvases_.back().get();
}

void Stage::DestroyCanvas(Canvas* canvas) {
    if (canvas) pendingCanvases_.push_back(canvas);
}

const std::vector<Canvas*>& Stage::Canvases() const {
    // The returned list is one shared buffer refilled by each call, so a caller must not hold it
    // across another call.
    ordered_.clear();
    // Insertion by sort order, equal orders in creation order: a handful of canvases, and unlike
    // std::stable_sort it needs no buffer from the heap each frame.
    for (const auto& canvas : canvases_) {
        if (std::find(pendingCanvases_.begin(), pendingCanvases_.end(), canvas.get()) != pendingCanvases_.end())
            continue;
        // upper_bound lands after equal orders: canvases A, B, C created with orders 0, 5, 0 come
        // out as A, C, B.
        auto at = std::upper_bound(ordered_.begin(), ordered_.end(), canvas->SortOrder,
                                   [](int order, const Canvas* c) { return order < c->SortOrder; });
        ordered_.insert(at, canvas.get());
    }
    return ordered_;
}

void Stage::SetScreenSize(int width, int height) {
    screenWidth_ = width;
    screenHeight_ = height;
}

Rect Stage::SafeArea() const {
    if (customSafeArea_) return safeArea_;
    return {0, 0, static_cast<float>(screenWidth_), static_cast<float>(screenHeight_)};
}

void Stage::SetSafeArea(const Rect& pixels) {
    safeArea_ = pixels;
    customSafeArea_ = true;
}

void Stage::Update(double gameDt, double realDt) {
    // A snapshot: behaviours may add or destroy nodes while they run (destruction waits for FinishFrame).
    std::vector<Behaviour*>& behaviours = behaviours_;
    behaviours.clear();
    for (Canvas* canvas : Canvases())
        if (canvas->Enabled) CollectBehaviours(canvas->Root(), behaviours);
    // Checked again here because an earlier behaviour in this pass may have switched this one off.
    for (Behaviour* behaviour : behaviours)
        if (behaviour->IsActiveAndEnabled()) behaviour->Update(gameDt, realDt);
}

void Stage::FinishFrame() {
    DestroyPending();
    Layout();
}

void Stage::Layout() {
    for (Canvas* canvas : Canvases()) canvas->Layout();
}

void Stage::DestroyPending() {
    // Destroying may run component destructors that mark more nodes; take the list first.
    while (!pending_.empty()) {
        std::vector<NodeRef> batch;
        batch.swap(pending_);
        for (const NodeRef& ref : batch) {
            Node* node = ref.Get();
            // The reference is empty when an ancestor earlier in the batch took the node with it;
            // a node without a parent is skipped, as no child list owns it.
            if (!node || !node->Parent()) continue;
            Node* parent = node->Parent();
            auto& siblings = parent->children_;
            auto it = std::find_if(siblings.begin(), siblings.end(),
                                   [node](const auto& child) { return child.get() == node; });
            if (it != siblings.end()) siblings.erase(it);
        }
    }
    std::vector<Canvas*> canvases;
    canvases.swap(pendingCanvases_);
    // A canvas queued twice is harmless: the second pass only compares pointers and finds no
    // match.
    for (Canvas* canvas : canvases)
        std::erase_if(canvases_, [canvas](const auto& owned) { return owned.get() == canvas; });
}

}  // namespace engine::ui
