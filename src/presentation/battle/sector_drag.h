#pragma once
#include <functional>

#include "battle/sector.h"
#include "engine/ui/node.h"
#include "engine/ui/pointer_events.h"

namespace presentation {

// What a sector view reports to the battle controller.
using SectorTap = std::function<void(const battle::Sector& sector)>;
// A drag that began on `sector` is under way; the pointer is at `screenPixels` (y up).
using SectorDragging = std::function<void(const battle::Sector& sector, engine::Vec2 screenPixels)>;
// A drag from `from` ended over `to`, or over no sector at all (nullptr).
using SectorDropped = std::function<void(const battle::Sector& from, const battle::Sector* to)>;

// Turns a drag gesture on a sector's hexagon into "send from here to there". Sits on the fill image of
// the sector's view; a tap without a drag reaches the fill's button instead.
class SectorDrag : public engine::ui::Component,
                   public engine::ui::BeginDragHandler,
                   public engine::ui::DragHandler,
                   public engine::ui::EndDragHandler {
  public:
    const battle::Sector* Sector = nullptr;
    SectorDragging Dragging;
    SectorDropped Dropped;

    void OnBeginDrag(engine::ui::PointerEvent& e) override;
    void OnDrag(engine::ui::PointerEvent& e) override;
    void OnEndDrag(engine::ui::PointerEvent& e) override;

    // The sector of the nearest sector view on `node` or above it; nullptr when there is none.
    static const battle::Sector* SectorUnder(const engine::ui::Node* node);
};

}  // namespace presentation
