/*
 * Draws one sector as a stack of UI layers that follow its battle::Sector, which is held by
 * pointer and must outlive the view. Create sizes the node, builds the layers, hooks taps and
 * drags to the fill and forces a first paint. From then on Refresh repaints owner, walls and
 * troops when called, while Update drives the highlight pulse and the building bar. The last owner
 * and troop count painted are remembered, so that unchanged ones are skipped and a change of owner
 * can be noticed.
 */
#include "presentation/battle/sector_view.h"

#include <cmath>
#include <string>

#include "presentation/art.h"
#include "presentation/fx.h"
#include "presentation/palette.h"
#include "presentation/ui_kit.h"

namespace presentation {

using engine::Vec2;
using engine::ui::Image;
using engine::ui::Node;

namespace {

constexpr Color SelectedGlow{1, 0.95f, 0.4f, 1};
constexpr Color NeutralRing{1, 1, 1, 0.55f};
constexpr Color NeutralBadge = Palette::Hex("#A39383");
constexpr float OwnerWash = 0.22f;
constexpr float PulseSpeed = 5;
constexpr float BadgeDrop = 0.22f;  // of the view's height, below its centre
constexpr float BadgeHeight = 44;

// Mixes each channel, alpha included: k = 0 gives `from` and 1 gives `to`. With OwnerWash, a
// terrain channel of 0.5 and an owner channel of 1 give 0.5 + 0.5 * 0.22 = 0.61.
Color Blend(Color from, Color to, float k) {
    return {from.r + (to.r - from.r) * k, from.g + (to.g - from.g) * k, from.b + (to.b - from.b) * k,
            from.a + (to.a - from.a) * k};
}

Image* Picture(const char* name, Node* parent, engine::ui::SpritePtr sprite, Color color) {
    Image* image = UIKit::Image(name, parent, std::move(sprite), color, false);
    image->PreserveAspect = true;
    return image;
}

// A null sprite means that the kind has no icon; BuildIcon then leaves the tile with its terrain
// decor alone.
engine::ui::SpritePtr KindIcon(battle::SectorKind kind) {
    switch (kind) {
        case battle::SectorKind::HQ:
            return Art::Castle();
        case battle::SectorKind::Core:
            return Art::Crown();
        case battle::SectorKind::BossLair:
            return Art::Skull();
        default:
            return nullptr;
    }
}

}  // namespace

SectorView* SectorView::Create(const battle::Sector& sector, Node* parent, float hexR, SectorTap onTap,
                               SectorDragging onDragging, SectorDropped onDropped) {
    Node* rect =
        UIKit::Rect("Sector_" + std::to_string(sector.Col) + "_" + std::to_string(sector.Row), parent);
    auto* view = rect->AddComponent<SectorView>();
    view->Sector = &sector;
    // The hexagon stands on a corner, so its height is twice the radius. With hexR 100, HexH is 2
    // * 100 * 0.95 = 190 and HexW about 164.5. The layers take their sizes from these two, so they
    // are set before BuildLayers.
    view->HexH = 2 * hexR * HexShrink;
    view->HexW = view->HexH * WidthPerHeight;
    UIKit::Place(rect, {0.5f, 0.5f}, {sector.Pos.x, sector.Pos.y}, {view->HexW, view->HexH});
    view->BuildLayers(std::move(onTap));
    auto* drag = view->Fill()->AddComponent<SectorDrag>();
    drag->Sector = &sector;
    drag->Dragging = std::move(onDragging);
    drag->Dropped = std::move(onDropped);
    view->Refresh(true);
    return view;
}

void SectorView::BuildLayers(SectorTap onTap) {
    Node* rect = GetNode();
    const Color tc = Palette::TerrainColor(Sector->Terrain);
    shadow = UIKit::Image("Side", rect, Art::HexSolid(), Palette::Darken(tc, 0.72f), false);
    UIKit::Stretch(shadow->GetNode(), 0, -12, 0, 12);  // the darker side of a raised tile
    glow = UIKit::Image("Glow", rect, Art::HexRing(), {1, 1, 1, 0}, false);
    // Reaches 14 units past the tile on every side, and stays invisible (alpha 0) until a
    // highlight is set.
    UIKit::Stretch(glow->GetNode(), -14, -14, -14, -14);

    fill = UIKit::Image("Fill", rect, Art::HexFill(), tc, true);
    UIKit::Stretch(fill->GetNode(), 0, 0, 0, 0);
    fill->AlphaHitTestMinimumThreshold = 0.5f;  // taps on the rectangle's clear corners miss
    auto* button = fill->GetNode()->AddComponent<engine::ui::Button>();
    // The fill's colour shows terrain and owner and is set by PaintOwner, so the button must not
    // tint it.
    button->Transition = engine::ui::ColorTransition::None;
    // Holds the sector pointer and the callback, not the view itself.
    button->OnClick.AddListener([sector = Sector, onTap = std::move(onTap)] {
        if (onTap) onTap(*sector);
    });

    decor = Picture("Decor", rect, Art::TerrainDecor(Sector->Terrain), {1, 1, 1, 1});
    UIKit::Place(decor->GetNode(), {0.5f, 0.5f}, {0, 12}, {HexW * 0.78f, HexH * 0.5f});
    ring = UIKit::Image("Ring", rect, Art::HexRing(), {1, 1, 1, 1}, false);
    UIKit::Stretch(ring->GetNode(), 0, 0, 0, 0);
    // Must follow the decor, which BuildIcon fades when the sector has an icon.
    BuildIcon();
    BuildForts();
    BuildBadge();
    BuildBuildBar();
}

// Leaves `icon` null for kinds without a picture, and `flag` null for all but an HQ, so users of
// either must test for null.
void SectorView::BuildIcon() {
    engine::ui::SpritePtr sprite = KindIcon(Sector->Kind);
    if (!sprite) return;
    decor->Color = {1, 1, 1, 0.35f};
    icon = Picture("Icon", GetNode(), std::move(sprite), {1, 1, 1, 1});
    UIKit::Place(icon->GetNode(), {0.5f, 0.5f}, {0, 16}, {HexW * 0.58f, HexW * 0.5f});
    if (Sector->Kind != battle::SectorKind::HQ) return;
    flag = UIKit::Image("Flag", icon->GetNode(), Art::Flag(), {1, 1, 1, 1}, false);
    UIKit::Place(flag->GetNode(), {0.5f, 1}, {10, 4}, {34, 34});
}

void SectorView::BuildForts() {
    for (int i = 0; i < 3; ++i) {
        Image* shield = Picture(("Fort" + std::to_string(i)).c_str(), GetNode(), Art::Shield(), {1, 1, 1, 1});
        // Places the three shields at x = -24, 0 and 24. They stay hidden until Refresh compares
        // them with the fort level.
        UIKit::Place(shield->GetNode(), {0.5f, 1}, {-24.0f + 24.0f * static_cast<float>(i), -24}, {26, 30});
        shield->GetNode()->SetActive(false);
        forts[static_cast<size_t>(i)] = shield;
    }
}

void SectorView::BuildBadge() {
    badge = UIKit::Image("Badge", GetNode(), Art::Rounded(), NeutralBadge, false);
    UIKit::Place(badge->GetNode(), {0.5f, 0.5f}, {0, -BadgeDrop * HexH}, {HexW * 0.62f, BadgeHeight});
    UIKit::SoftShadow(badge, 3, 0.25f);
    troopText = UIKit::Text("Troops", badge->GetNode(), "0", 32, {1, 1, 1, 1},
                            engine::ui::TextAnchor::MiddleCenter, true, false);
    UIKit::Stretch(troopText->GetNode(), 0, 0, 0, 2);
}

void SectorView::BuildBuildBar() {
    buildBar = UIKit::Image("BuildBar", GetNode(), Art::Rounded(), {1, 1, 1, 0.9f}, false);
    UIKit::Place(buildBar->GetNode(), {0.5f, 0}, {0, 14}, {HexW * 0.6f, 14});
    buildBar->GetNode()->SetActive(false);
    buildFill = UIKit::Image("Fill", buildBar->GetNode(), Art::Rounded(), Palette::Gold, false);
    Node* bar = buildFill->GetNode();
    // Pinned to the bar's left edge with zero offsets, so the anchors alone set the width; it
    // starts at 0 and ShowBuildProgress moves AnchorMax.x.
    bar->AnchorMin = {0, 0};
    bar->AnchorMax = {0, 1};
    bar->SetOffsetMin({0, 0});
    bar->SetOffsetMax({0, 0});
}

void SectorView::RaiseBadgeInto(Node* layer) {
    Node* node = badge->GetNode();
    node->SetParent(layer);
    // Inside the view the badge was placed from the tile's centre; in the layer it needs the
    // sector's map position as well. For a sector at (300, 100) with HexH 190 that is (300, 58.2).
    node->AnchoredPosition = Vec2{Sector->Pos.x, Sector->Pos.y} + Vec2{0, -BadgeDrop * HexH};
}

void SectorView::Pop(float from, float duration) {
    FX::Pop(GetNode(), from, duration);
    // A raised badge is no longer a child and misses the view's scaling, so it gets its own pop.
    // One still inside must not, or it would be scaled twice.
    if (badge->GetNode()->Parent() != GetNode()) FX::Pop(badge->GetNode(), from, duration);
}

// Repeats BuildBadge's placement without needing a view, so the two must change together. With
// hexR 100 the badge's centre lies 41.8 below the tile's and its top edge at 22 - 41.8 = -19.8.
float SectorView::BadgeTop(float hexR) {
    return BadgeHeight / 2 - BadgeDrop * 2 * hexR * HexShrink;
}

void SectorView::Refresh(bool force) {
    // Part troops are not shown: 7.9 reads as 7, and the text is rewritten only when the whole
    // number changes.
    const int n = static_cast<int>(std::floor(Sector->Troops));
    if (force || static_cast<int>(Sector->Owner) != shownOwner) PaintOwner();
    // Level 2 shows shields 0 and 1; a level above 3 still shows three.
    for (int i = 0; i < 3; ++i) forts[static_cast<size_t>(i)]->GetNode()->SetActive(i < Sector->FortLevel);
    if (force || n != shownTroops) {
        shownTroops = n;
        troopText->Value = std::to_string(n);
    }
}

void SectorView::PaintOwner() {
    const int owner = static_cast<int>(Sector->Owner);
    // -1 means nothing has been painted yet, so the first paint is no capture. A forced repaint
    // with the same owner does not pop either. The test must come before shownOwner is
    // overwritten.
    const bool captured = shownOwner != -1 && shownOwner != owner;
    shownOwner = owner;
    const Color tc = Palette::TerrainColor(Sector->Terrain);
    const Color oc = Palette::OwnerColor(Sector->Owner);
    if (Sector->Owner == battle::Owner::Neutral) {
        fill->Color = tc;
        ring->Color = NeutralRing;
        badge->Color = NeutralBadge;
    } else {
        fill->Color = Blend(tc, oc, OwnerWash);  // the terrain with a wash of the owner's colour
        ring->Color = oc;
        badge->Color = oc;
    }
    if (flag) flag->Color = oc;
    if (captured) Pop(0.75f, 0.4f);
}

void SectorView::SetHighlight(bool isSelected, bool isTarget) {
    selected = isSelected;
    target = isTarget;
    // Update stops touching the glow once neither flag is set, so it has to be cleared here or it
    // would freeze at its last brightness.
    if (!selected && !target) UIKit::SetAlpha(glow, 0);
}

void SectorView::Update(double, double realDt) {
    if (selected || target) PulseHighlight(realDt);
    ShowBuildProgress();
}

void SectorView::PulseHighlight(double realDt) {
    // Real time keeps the pulse alive while the battle is paused.
    pulse += PulseSpeed * static_cast<float>(realDt);
    // Swings between 0.1 and 1, so the glow never quite vanishes. A selected sector takes the
    // yellow glow even when it is also a target; a plain target gets white at up to 0.8.
    const float p = 0.55f + 0.45f * std::sin(pulse);
    glow->Color = selected ? SelectedGlow.WithAlpha(p) : Color{1, 1, 1, 0.8f * p};
}

void SectorView::ShowBuildProgress() {
    Node* bar = buildBar->GetNode();
    if (Sector->BuildTimer > 0) {
        bar->SetActive(true);
        Node* progress = buildFill->GetNode();
        // The timer runs down while the bar fills: 4 left of 10 gives 1 - 0.4 = 0.6 of the width.
        // The floor of 0.1 prevents a division by zero when the total is 0.
        progress->AnchorMax.x = 1 - Sector->BuildTimer / std::max(Sector->BuildTotal, 0.1f);
        progress->SetOffsetMax({0, 0});
    } else if (bar->ActiveSelf()) {
        bar->SetActive(false);
    }
}

}  // namespace presentation
