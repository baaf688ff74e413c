/*
 * Computes where an outline's copies go and whether the canvas groups above a node let its
 * controls react.
 */
#include "engine/ui/effects.h"

namespace engine::ui {

Vec2 Outline::CopyOffset(int i) const {
    const Vec2 d = EffectDistance;
    static constexpr float kSigns[4][2] = {{1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
    return {d.x * kSigns[i][0], d.y * kSigns[i][1]};
}

bool CanvasGroup::GroupsAllowInteraction(const Node* node) {
    for (; node; node = node->Parent()) {
        if (!(node->Roles() & kRoleCanvasGroup)) continue;
        const CanvasGroup* group = node->GetComponent<CanvasGroup>();
        if (!group || !group->Enabled) continue;
        if (!group->Interactable) return false;
        // A group that ignores its parents ends the walk, so switched-off groups higher up no
        // longer count.
        if (group->IgnoreParentGroups) return true;
    }
    return true;
}

}  // namespace engine::ui
