#pragma once
#include <array>

#include "battle/owner.h"
#include "battle/sector.h"
#include "engine/ui/graphic.h"
#include "engine/ui/node.h"
#include "engine/ui/text.h"
#include "presentation/battle/sector_drag.h"

namespace presentation {

// One sector of the island on screen: terrain, owner colour, troop count, walls, kind icon, the
// wall-building bar and a pulsing highlight. Repaints from its sector when asked; never changes it.
class SectorView : public engine::ui::Behaviour {
  public:
    // The hexagons are drawn 5 % smaller than the grid so that a thin gap shows between tiles.
    static constexpr float HexShrink = 0.95f;
    static constexpr float WidthPerHeight = 0.8660254f;

    // Builds the view of `sector` under `parent`, centred at the sector's map position; hexR is the
    // map's hexagon radius. The first paint is forced and never pops.
    static SectorView* Create(const battle::Sector& sector, engine::ui::Node* parent, float hexR,
                              SectorTap onTap, SectorDragging onDragging, SectorDropped onDropped);

    // Repaints from the sector's state; colours only when forced or the owner changed (then it pops).
    void Refresh(bool force);
    // Moves the troop badge into `layer` (a layer over the marches, laid out like the tile layer), so that
    // no march token hides the count while it leaves or arrives.
    void RaiseBadgeInto(engine::ui::Node* layer);
    // The scale pop of the view, and of its badge wherever that is drawn.
    void Pop(float from, float duration);
    // Where the troop badge's top edge lies above the view's centre (negative: below it), in map units.
    static float BadgeTop(float hexR);
    void SetHighlight(bool isSelected, bool isTarget);
    void Update(double gameDt, double realDt) override;

    const battle::Sector* Sector = nullptr;
    float HexW = 0, HexH = 0;

    // The layers, for the controller's effects, the script driver and tests.
    engine::ui::Node* Fill() const { return fill->GetNode(); }
    engine::ui::Image* FillImage() const { return fill; }
    engine::ui::Image* Glow() const { return glow; }
    engine::ui::Image* Ring() const { return ring; }
    engine::ui::Image* Badge() const { return badge; }
    engine::ui::Image* Flag() const { return flag; }
    engine::ui::Image* Decor() const { return decor; }
    engine::ui::Text* TroopText() const { return troopText; }
    engine::ui::Image* Fort(int i) const { return forts[static_cast<size_t>(i)]; }
    engine::ui::Node* BuildBar() const { return buildBar->GetNode(); }
    engine::ui::Node* BuildFill() const { return buildFill->GetNode(); }
    int ShownOwner() const { return shownOwner; }
    int ShownTroops() const { return shownTroops; }
    bool Selected() const { return selected; }
    bool Target() const { return target; }

  private:
    void BuildLayers(SectorTap onTap);
    void BuildIcon();
    void BuildForts();
    void BuildBadge();
    void BuildBuildBar();
    void PaintOwner();
    void PulseHighlight(double realDt);
    void ShowBuildProgress();

    engine::ui::Image *shadow = nullptr, *glow = nullptr, *fill = nullptr, *decor = nullptr, *ring = nullptr;
    engine::ui::Image *icon = nullptr, *flag = nullptr, *badge = nullptr, *buildBar = nullptr,
                      *buildFill = nullptr;
    std::array<engine::ui::Image*, 3> forts{};
    engine::ui::Text* troopText = nullptr;
    int shownOwner = -1;
    int shownTroops = -1;
    bool selected = false, target = false;
    float pulse = 0;
};

}  // namespace presentation
