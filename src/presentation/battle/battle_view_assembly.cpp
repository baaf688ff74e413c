/*
 * Turns a battle map into a tree of interface nodes and keeps that tree in step with the game.
 * BuildViews stacks the layers under the map root, from the sea at the bottom to the effects on
 * top, and gives the tiles the handlers through which Connect sends taps and drags to the
 * controller. Marches are tracked by Id in one map, which holds a token and its ring together.
 * Outcomes make a round trip: Report passes them to the effects member, which answers through the
 * output methods here. ClearMap destroys the nodes and forgets the pointers, after which the tile,
 * march and effects layer methods do nothing until the next BuildViews.
 */
#include "presentation/battle/battle_view_assembly.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/random.h"
#include "presentation/ambient_motion.h"
#include "presentation/art.h"
#include "presentation/fx.h"
#include "presentation/sfx.h"
#include "presentation/ui_kit.h"

namespace presentation {

using engine::ui::Image;
using engine::ui::Node;

namespace {

constexpr Color WaveTint{1, 1, 1, 0.55f};
constexpr Color BeachSand = Palette::Hex("#FFF0B8");
constexpr Color ArrowTint{1, 0.97f, 0.75f, 0.9f};
constexpr float WaveJitter = 20;
// The troop count written on a march.
constexpr const char* MarchLabelName = "N";

// 0.866 is about half the square root of three, the ratio of width to height in a regular hexagon
// that stands on a corner: a height of 200 gives a width of 173.2.
void PlaceHex(Image* image, engine::Vec2 centre, float height) {
    UIKit::Place(image->GetNode(), {0.5f, 0.5f}, centre, {height * 0.866f, height});
}

}  // namespace

BattleViewAssembly::BattleViewAssembly(Node* mapRoot) : mapRoot(mapRoot) {}

void BattleViewAssembly::Connect(battle::GameController& game) {
    // The views hold the current map's sectors; the controller's commands take them mutable.
    auto sectorOf = [&game](const battle::Sector& s) { return game.Map.At(s.Col, s.Row); };
    // The handlers hold a reference to the controller, so it has to outlive them. The sector is
    // looked up again by column and row when the tap arrives, in whatever map the controller has
    // then; if there is none at that place, the tap is dropped.
    onTap = [&game, sectorOf](const battle::Sector& s) {
        if (battle::Sector* sector = sectorOf(s)) game.TapSector(*sector);
    };
    onDragging = [&game, sectorOf](const battle::Sector& s, engine::Vec2 screen) {
        if (battle::Sector* sector = sectorOf(s)) game.DragFrom(*sector, {screen.x, screen.y});
    };
    // A null `to` is passed on as null, so DropOn still runs for a drag that ended on no sector.
    onDropped = [&game, sectorOf](const battle::Sector& from, const battle::Sector* to) {
        if (battle::Sector* sector = sectorOf(from)) game.DropOn(*sector, to ? sectorOf(*to) : nullptr);
    };
}

void BattleViewAssembly::ClearMap() {
    for (int i = 0; i < mapRoot->ChildCount(); ++i) mapRoot->Child(i)->Destroy();
    // The march, effect and arrow methods test these pointers before they draw. A pointer left set
    // would lead them to destroyed nodes.
    seaLayer = tileLayer = marchLayer = countLayer = fxLayer = nullptr;
    dragArrow = nullptr;
    views.clear();
    marchViews.clear();
}

// Adds new layers without removing old ones, so ClearMap has to come first when one map replaces
// another. The layers are siblings that draw in the order they are made: moving a Layer call
// changes what covers what. The tiles must exist before their badges can be raised, and the count
// layer is made after the marches so that a passing token doesn't hide a troop count.
void BattleViewAssembly::BuildViews(const battle::GameMap& map) {
    const engine::Vec2 size = map.Size();
    mapRoot->SizeDelta = {size.x, size.y};
    seaLayer = Layer("Sea");
    BuildSea(map);
    tileLayer = Layer("Tiles");
    BuildTiles(map);
    marchLayer = Layer("Marches");
    countLayer = Layer("Counts");
    for (SectorView* sectorView : views) sectorView->RaiseBadgeInto(countLayer);
    marchLift = std::max(0.0f, MarchSize / 2 - SectorView::BadgeTop(map.HexR) + MarchClearance);
    fxLayer = Layer("FX");
    BuildDragArrow();
}

Node* BattleViewAssembly::Layer(const std::string& name) {
    return UIKit::Stretch(UIKit::Rect(name, mapRoot), 0, 0, 0, 0);
}

void BattleViewAssembly::BuildSea(const battle::GameMap& map) {
    engine::SeededRandom& random = engine::GameRandom();
    // Two numbers per water cell are drawn from the game's shared generator, so a change in the
    // number of draws here also shifts the values that later users of that generator get.
    for (const engine::Vec2& cell : map.WaterCells) {
        Image* wave = UIKit::Image("Wave", seaLayer, Art::Wave(), WaveTint, false);
        const float dx = random.Range(-WaveJitter, WaveJitter);
        const float dy = random.Range(-WaveJitter, WaveJitter);
        UIKit::Place(wave->GetNode(), {0.5f, 0.5f}, {cell.x + dx, cell.y + dy}, {64, 24});
        wave->GetNode()->AddComponent<Bob>()->Amplitude = WaveAmplitude;
    }
    // A lighter sea ring, then a pale sand rim, around every tile.
    for (const battle::Sector& s : map.Sectors)
        PlaceHex(UIKit::Image("Shore", seaLayer, Art::HexSolid(), Palette::SeaLight, false),
                 s.Pos - engine::Vec2{0, 6}, 2.25f * map.HexR);
    // A second pass, because in a single loop a neighbour's ring made later would cover part of a
    // rim already placed. With HexR at 100 the ring is 225 high and the rim 206; the rim sits 2
    // lower, so 11.5 of the ring shows above it and 7.5 below.
    for (const battle::Sector& s : map.Sectors)
        PlaceHex(UIKit::Image("Beach", seaLayer, Art::HexSolid(), BeachSand, false),
                 s.Pos - engine::Vec2{0, 8}, 2.06f * map.HexR);
}

void BattleViewAssembly::BuildTiles(const battle::GameMap& map) {
    // Lower rows are made later, so each row's tiles draw over the raised sides of the row above.
    std::vector<const battle::Sector*> byRow;
    for (const battle::Sector& s : map.Sectors) byRow.push_back(&s);
    std::stable_sort(byRow.begin(), byRow.end(), [](auto* a, auto* b) { return a->Row < b->Row; });
    // The tiles are created in row order but stored by Id, so the Ids of a map must run from 0 to
    // one less than its number of sectors.
    views.assign(map.Sectors.size(), nullptr);
    for (const battle::Sector* s : byRow)
        views[static_cast<size_t>(s->Id)] =
            SectorView::Create(*s, tileLayer, map.HexR, onTap, onDragging, onDropped);
}

void BattleViewAssembly::BuildDragArrow() {
    dragArrow = UIKit::Image("DragArrow", fxLayer, Art::Rounded(), ArrowTint, false);
    dragArrow->GetNode()->SetActive(false);
}

SectorView* BattleViewAssembly::ViewOf(int sectorId) const {
    if (sectorId < 0 || sectorId >= static_cast<int>(views.size())) return nullptr;
    return views[static_cast<size_t>(sectorId)];
}

Node* BattleViewAssembly::MarchViewOf(int marchId) const {
    auto found = marchViews.find(marchId);
    return found == marchViews.end() ? nullptr : found->second.Token.Get();
}

Node* BattleViewAssembly::MarchRingOf(int marchId) const {
    auto found = marchViews.find(marchId);
    return found == marchViews.end() ? nullptr : found->second.Ring.Get();
}

// Finds the number by the child name that MakeMarchView gave it. A null token, or one without such
// a child, gives null.
engine::ui::Text* BattleViewAssembly::MarchLabel(const Node* marchView) {
    Node* label = marchView ? marchView->FindChild(MarchLabelName) : nullptr;
    return label ? label->GetComponent<engine::ui::Text>() : nullptr;
}

void BattleViewAssembly::RefreshSector(const battle::Sector& sector) {
    if (SectorView* view = ViewOf(sector.Id)) view->Refresh(false);
}

void BattleViewAssembly::SetHighlight(const battle::Sector& sector, bool selected, bool target) {
    if (SectorView* view = ViewOf(sector.Id)) view->SetHighlight(selected, target);
}

void BattleViewAssembly::Pop(const battle::Sector& sector, float from, float duration) {
    if (SectorView* view = ViewOf(sector.Id)) view->Pop(from, duration);
}

void BattleViewAssembly::MakeMarchView(const battle::March& march) {
    // Without a source sector there is no starting point, and before BuildViews there is no layer.
    // In both cases no entry is stored, so later moves and removals of this Id do nothing.
    if (!marchLayer || !march.From) return;
    const engine::Vec2 start = march.From->Pos + engine::Vec2{0, marchLift};
    // The white ring, 5 larger on every side, is the token's sibling just before it: a child would
    // draw over the token's own disc and hide the owner's colour.
    Node* ring = UIKit::Image("Ring", marchLayer, Art::Circle(), {1, 1, 1, 1}, false)->GetNode();
    UIKit::Place(ring, {0.5f, 0.5f}, start, {MarchSize + 2 * MarchRim, MarchSize + 2 * MarchRim});
    Image* token = UIKit::Image("March", marchLayer, Art::Circle(), Palette::OwnerColor(march.Owner), false);
    Node* node = token->GetNode();
    UIKit::Place(node, {0.5f, 0.5f}, start, {MarchSize, MarchSize});
    UIKit::Stretch(UIKit::Image("Sword", node, Art::Sword(), {1, 1, 1, 0.35f}, false)->GetNode(), 8, 8, 8, 8);
    // Rounded down, so 7.9 troops read as 7. MoveMarchView changes positions but leaves this text
    // as it is.
    const int troops = static_cast<int>(std::floor(march.Troops));
    auto* label = UIKit::Text(MarchLabelName, node, std::to_string(troops), 28, {1, 1, 1, 1},
                              engine::ui::TextAnchor::MiddleCenter, true, true);
    UIKit::Stretch(label->GetNode(), 0, 0, 0, 0);
    // Ids must be unique among the marches under way: a second march with the same Id would
    // replace this entry, and the first token could then no longer be moved or destroyed by Id.
    marchViews[march.Id] = {node->Ref(), ring->Ref()};
}

void BattleViewAssembly::MoveMarchView(const battle::March& march, engine::Vec2 pos) {
    // The same lift as at the start in MakeMarchView, so the token doesn't jump on its first move.
    pos.y += marchLift;
    if (Node* view = MarchViewOf(march.Id)) view->AnchoredPosition = pos;
    if (Node* ring = MarchRingOf(march.Id)) ring->AnchoredPosition = pos;
}

void BattleViewAssembly::DestroyMarchView(const battle::March& march) {
    if (Node* view = MarchViewOf(march.Id)) view->Destroy();
    if (Node* ring = MarchRingOf(march.Id)) ring->Destroy();
    // Erased last, because both lookups above go through this entry.
    marchViews.erase(march.Id);
}

void BattleViewAssembly::Report(const battle::Outcome& outcome) {
    effects.Show(outcome);
}

void BattleViewAssembly::FloatText(engine::Vec2 pos, const std::string& text, engine::Color color, int size) {
    if (fxLayer) FX::FloatText(fxLayer, pos, text, color, size);
}

void BattleViewAssembly::Burst(engine::Vec2 pos, engine::Color color, int count, float spread) {
    if (fxLayer) FX::Burst(fxLayer, pos, color, count, spread);
}

void BattleViewAssembly::Shockwave(engine::Vec2 pos, engine::Color color, float size) {
    if (fxLayer) FX::Shockwave(fxLayer, pos, color, size);
}

engine::Vec2 BattleViewAssembly::ScreenToMap(engine::Vec2 screen) {
    const engine::Vec2 local = mapRoot->ScreenToLocal({screen.x, screen.y});
    return {local.x, local.y};
}

void BattleViewAssembly::ShowDragArrow(engine::Vec2 at, float length, float thickness, float angle) {
    if (!dragArrow) return;
    Node* arrow = dragArrow->GetNode();
    // The pivot at the middle of the left edge pins the arrow's tail to `at`, so it grows and
    // turns around that point. The angle comes in radians and the node takes degrees: pi / 2
    // becomes 90.
    UIKit::Place(arrow, {0.5f, 0.5f}, at, {length, thickness}, {0, 0.5f});
    arrow->Rotation = angle * 180.0f / std::numbers::pi_v<float>;
    arrow->SetActive(true);
}

void BattleViewAssembly::HideDragArrow() {
    if (dragArrow) dragArrow->GetNode()->SetActive(false);
}

void BattleViewAssembly::PlaySound(Sfx::Kind kind, float volume) {
    Sfx::Play(kind, volume);
}

void BattleViewAssembly::Toast(const std::string& message, engine::Color color) {
    // Calling an empty std::function throws, so a toast without a listener is dropped; ShowResult
    // does the same.
    if (OnToast) OnToast(message, color);
}

void BattleViewAssembly::ShowResult() {
    if (OnResult) OnResult();
}

}  // namespace presentation
