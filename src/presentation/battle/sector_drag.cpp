/*
 * Forwards the pointer's position while a drag lasts and, when it ends, looks up the sector under
 * the pointer.
 */
#include "presentation/battle/sector_drag.h"

#include "presentation/battle/sector_view.h"

namespace presentation {

void SectorDrag::OnBeginDrag(engine::ui::PointerEvent& e) {
    OnDrag(e);
}

void SectorDrag::OnDrag(engine::ui::PointerEvent& e) {
    if (Dragging && Sector) Dragging(*Sector, e.Position);
}

void SectorDrag::OnEndDrag(engine::ui::PointerEvent& e) {
    // Releasing over the starting sector passes that same sector as both ends of the drop.
    if (Dropped && Sector) Dropped(*Sector, SectorUnder(e.CurrentRaycast()));
}

const battle::Sector* SectorDrag::SectorUnder(const engine::ui::Node* node) {
    if (!node) return nullptr;
    auto* view = node->GetComponentInParent<SectorView>();
    return view ? view->Sector : nullptr;
}

}  // namespace presentation
