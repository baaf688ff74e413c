/*
 * Plays small hand-made islands and checks what the battle view draws for them: the stacked map
 * layers, the march tokens, the drag arrow, the selection marks and the short-lived effects. Most
 * tests start a battle with Play, act on it by simulated touches or direct calls on the game, let
 * frames pass, and then compare the view's nodes with the state held in game. Drawing order is
 * read from the order of siblings, where a later node lies over an earlier one. Removed nodes can
 * stay listed among the children for a while, so tests that count raw children let a frame pass
 * first.
 */
#include <algorithm>

#include "battle_ui_fixture.h"

namespace presentation_test {
namespace {

// Row 0: castle (0) and a neutral field (1); row 1: the enemy castle (2), next to both.
battle::GameMap SmallIsland() {
    // The order of the cells gives the sector numbers that the tests pass to DragSectors,
    // TapSector and ViewOf: 0, 1 and 2. The grid has 3 x 2 places but only three sectors.
    return Island(3, 2,
                  {{0, 0, Owner::Player, 30, SectorKind::HQ},
                   {1, 0, Owner::Neutral, 2},
                   {0, 1, Owner::Red, 3, SectorKind::HQ, Terrain::Hills}});
}

// Names the live children in sibling order, so comparing the result with a list checks both which
// children exist and how they are stacked. A node that is destroyed but still listed by its parent
// is left out.
std::vector<std::string> ChildNames(const Node* node) {
    std::vector<std::string> names;
    for (int i = 0; i < node->ChildCount(); ++i)
        if (!node->Child(i)->IsDestroyed()) names.push_back(node->Child(i)->Name);
    return names;
}

// Counts direct children only, and by exact name. Destroyed nodes are already dropped by
// ChildNames, so an effect that has ended no longer counts.
int CountNamed(const Node* node, const std::string& name) {
    const auto names = ChildNames(node);
    return static_cast<int>(std::count(names.begin(), names.end(), name));
}

using BattleViewTest = BattleUiTest;

TEST_F(BattleViewTest, BuildsTheIslandsLayersInDrawingOrder) {
    Play(SmallIsland());
    EXPECT_EQ(ChildNames(root.MapRoot()), (std::vector<std::string>{"Sea", "Tiles", "Marches", "Counts", "FX"}));
    EXPECT_EQ(CountNamed(view.SeaLayer(), "Wave"), static_cast<int>(game.Map.WaterCells.size()));
    // One shore and one beach for each of the three sectors, while the waves above follow the
    // number of water cells.
    EXPECT_EQ(CountNamed(view.SeaLayer(), "Shore"), 3);
    EXPECT_EQ(CountNamed(view.SeaLayer(), "Beach"), 3);
    // Every shore ring comes before every beach, so the sand draws over the light sea.
    const auto sea = ChildNames(view.SeaLayer());
    // A reverse iterator's base() points one place past the element found, hence the extra - 1.
    // With Shore, Shore, Shore, Beach the last shore is found at base 3, so its index is 2, and
    // the first beach is at 3. Without a shore the result would be -1 and pass unnoticed, which
    // the counts above rule out.
    const auto lastShore = std::find(sea.rbegin(), sea.rend(), "Shore").base() - sea.begin() - 1;
    const auto firstBeach = std::find(sea.begin(), sea.end(), "Beach") - sea.begin();
    EXPECT_LT(lastShore, firstBeach);
    EXPECT_EQ(root.MapRoot()->SizeDelta, (Vec2{game.Map.Size().x, game.Map.Size().y}));
    ASSERT_NE(view.DragArrow(), nullptr);
    // The arrow exists from the start of the battle and is only switched on during a drag, so the
    // tests can ask for it at any time.
    EXPECT_FALSE(view.DragArrow()->GetNode()->ActiveSelf());
    EXPECT_EQ(view.DragArrow()->GetNode()->Parent(), view.FxLayer());
}

TEST_F(BattleViewTest, LowerRowsDrawOverTheRowsAbove) {
    game.Init();  // the generated first level
    Frames(1);
    // Starts below row 0 so that the first tile passes. Equal rows are allowed, as the tiles of
    // one row may come in any order, but a smaller row after a larger one fails.
    int lastRow = -1;
    for (int i = 0; i < view.TileLayer()->ChildCount(); ++i) {
        const SectorView* tile = view.TileLayer()->Child(i)->GetComponent<SectorView>();
        ASSERT_NE(tile, nullptr);
        EXPECT_GE(tile->Sector->Row, lastRow);
        lastRow = tile->Sector->Row;
    }
    // One tile per sector; without this the loop above would also pass on an empty layer.
    EXPECT_EQ(view.TileLayer()->ChildCount(), static_cast<int>(game.Map.Sectors.size()));
}

TEST_F(BattleViewTest, AnIslandWithoutSeaHasNoWavesButKeepsItsRims) {
    Play(Island(2, 1, {{0, 0, Owner::Player, 5, SectorKind::HQ}, {1, 0, Owner::Red, 5, SectorKind::HQ}}));
    // The premise of the test: two sectors fill the 2 x 1 grid, so no place is left for water. The
    // rims still come, one per sector.
    ASSERT_TRUE(game.Map.WaterCells.empty());
    EXPECT_EQ(CountNamed(view.SeaLayer(), "Wave"), 0);
    EXPECT_EQ(CountNamed(view.SeaLayer(), "Shore"), 2);
    EXPECT_EQ(CountNamed(view.SeaLayer(), "Beach"), 2);
}

TEST_F(BattleViewTest, ANewLevelLeavesNothingOfTheOldBattle) {
    Play(SmallIsland());
    DragSectors(0, 1);
    // Makes sure that a march is really under way when the level is replaced, or the empty march
    // layer below would prove nothing.
    ASSERT_EQ(game.Marches().size(), 1u);
    game.BuildLevel();
    // ChildCount below counts raw children, unlike ChildNames, so nodes of the old battle must
    // have left their layers by then.
    Frames(1);
    EXPECT_EQ(ChildNames(root.MapRoot()), (std::vector<std::string>{"Sea", "Tiles", "Marches", "Counts", "FX"}));
    EXPECT_EQ(view.TileLayer()->ChildCount(), static_cast<int>(game.Map.Sectors.size()));
    EXPECT_EQ(view.MarchLayer()->ChildCount(), 0);
}

TEST_F(BattleViewTest, DraggingFromTheCastleToANeighbourMarches) {
    Play(SmallIsland());
    const float before = game.Map.Sectors[0].Troops;
    DragSectors(0, 1);
    ASSERT_EQ(game.Marches().size(), 1u);
    const battle::March& march = game.Marches()[0];
    EXPECT_EQ(march.From->Id, 0);
    EXPECT_EQ(march.To->Id, 1);
    // Half of the castle's troops march, rounded down to whole soldiers: 31.6 sends 15, not 15.8.
    // The fraction stays behind, so 16.6 remain and the count on the castle reads 16.
    EXPECT_EQ(march.Troops, std::floor(before * 0.5f));
    EXPECT_EQ(ViewOf(0)->TroopText()->Value,
              std::to_string(static_cast<int>(std::floor(before - march.Troops))));

    Node* token = view.MarchViewOf(march.Id);
    ASSERT_NE(token, nullptr);
    EXPECT_EQ(token->Parent(), view.MarchLayer());
    EXPECT_EQ(BattleViewAssembly::MarchLabel(token)->Value, std::to_string(static_cast<int>(march.Troops)));
    EXPECT_EQ(token->GetGraphic()->Color, Palette::Player);
    // The white ring lies just behind the token, 5 larger on every side, so the owner's colour shows.
    Node* ring = view.MarchRingOf(march.Id);
    ASSERT_NE(ring, nullptr);
    EXPECT_EQ(ring->Parent(), view.MarchLayer());
    // Directly below the token in the stack, so no other march can slip between a token and its
    // own ring.
    EXPECT_EQ(ring->SiblingIndex(), token->SiblingIndex() - 1);
    EXPECT_EQ(ring->GetGraphic()->Color, (Color{1, 1, 1, 1}));
    EXPECT_EQ(token->FindChild("Ring"), nullptr);
    EXPECT_FALSE(view.DragArrow()->GetNode()->ActiveSelf());

    Seconds(0.2);  // on its way, along an arc above the straight line
    const engine::Vec2 from = game.Map.Sectors[0].Pos, to = game.Map.Sectors[1].Pos;
    EXPECT_GT(token->AnchoredPosition.x, from.x);
    EXPECT_LT(token->AnchoredPosition.x, to.x);
    EXPECT_GT(token->AnchoredPosition.y, from.y);
    const engine::ui::Rect tokenBounds = token->ScreenBounds(), ringBounds = ring->ScreenBounds();
    // The ring's 5 units are map units. They become screen pixels through the scale of the fitted
    // island and then that of the canvas: at 2 and 1 the rim is 10 pixels, and the ring is 20
    // wider than the token.
    const float rim = 5 * root.MapRoot()->LocalScale.x * root.Canvas()->ScaleFactor();
    EXPECT_NEAR(ringBounds.x, tokenBounds.x - rim, 0.01f);
    EXPECT_NEAR(ringBounds.y, tokenBounds.y - rim, 0.01f);
    EXPECT_NEAR(ringBounds.width, tokenBounds.width + 2 * rim, 0.01f);

    Seconds(3);
    EXPECT_TRUE(game.Marches().empty());
    EXPECT_EQ(view.MarchViewOf(march.Id), nullptr);
    EXPECT_EQ(view.MarchRingOf(march.Id), nullptr);
    // The view has already forgotten the march here, but its nodes leave the layer only by the
    // next frame.
    Frames(1);
    EXPECT_EQ(view.MarchLayer()->ChildCount(), 0);
    EXPECT_EQ(game.Map.Sectors[1].Owner, Owner::Player);
    EXPECT_EQ(ViewOf(1)->Ring()->Color, Palette::Player);
}

// Strict comparisons, so rectangles that merely touch do not overlap: one from 0 to 10 and one
// starting at 10 fail the test 10 < 10.
bool Overlap(const engine::ui::Rect& a, const engine::ui::Rect& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

TEST_F(BattleViewTest, AMarchNeverHidesTheTroopCountsOfTheSectorsItLeavesAndReaches) {
    Play(SmallIsland());
    for (int i = 0; i < static_cast<int>(game.Map.Sectors.size()); ++i)
        EXPECT_EQ(ViewOf(i)->Badge()->GetNode()->Parent(), view.CountLayer()) << "drawn over the marches";
    // A higher sibling index draws later, so the counts lie over the tokens.
    EXPECT_GT(view.CountLayer()->SiblingIndex(), view.MarchLayer()->SiblingIndex());

    struct Case {
        int from, to;
        const char* way;
    };
    for (const Case c : {Case{0, 1, "sideways"}, Case{0, 2, "down a row"}, Case{2, 0, "up a row"}}) {
        SCOPED_TRACE(c.way);
        battle::Sector &from = game.Map.Sectors[static_cast<size_t>(c.from)],
                       &to = game.Map.Sectors[static_cast<size_t>(c.to)];
        // Each case writes both sectors anew, because the march before it may have changed their
        // owners and troops. Half of 40 sends 20 towards 30.
        from.Owner = Owner::Player;
        from.Troops = 40;
        to.Owner = Owner::Red;
        to.Troops = 30;
        // The fields were written past the view, so it is refreshed before its badges are
        // measured.
        ViewOf(c.from)->Refresh(true);
        ViewOf(c.to)->Refresh(true);
        game.SendTroops(from, to, 0.5f, Owner::Player);
        ASSERT_EQ(game.Marches().size(), 1u);
        const int id = game.Marches()[0].Id;
        Frames(1);
        // Looks the token up again at each call and needs it to exist, so the loop below asks for
        // MarchViewOf before it measures.
        auto labelBounds = [&] {
            return BattleViewAssembly::MarchLabel(view.MarchViewOf(id))->GetNode()->ScreenBounds();
        };
        EXPECT_FALSE(Overlap(labelBounds(), ViewOf(c.from)->Badge()->GetNode()->ScreenBounds()))
            << "as it leaves";
        engine::ui::Rect last = labelBounds();
        // Measures before each frame, so that last holds the label's place in the final frame in
        // which the token existed. The limit of 600 frames turns a march that never arrives into a
        // failure below instead of an endless loop.
        for (int frame = 0; frame < 600 && view.MarchViewOf(id); ++frame) {
            last = labelBounds();
            Frame();
        }
        EXPECT_EQ(view.MarchViewOf(id), nullptr);
        EXPECT_FALSE(Overlap(last, ViewOf(c.to)->Badge()->GetNode()->ScreenBounds())) << "as it arrives";
    }
}

TEST_F(BattleViewTest, TheDragArrowFollowsTheFingerUntilTheDrop) {
    Play(SmallIsland());
    auto& events = stage.Events();
    const Vec2 start = events.NodeToScreen(ViewOf(0)->Fill());
    events.PointerDown(0, start);
    events.PointerMove(0, start + Vec2{60, 0});
    events.PointerMove(0, start + Vec2{120, 0});
    Node* arrow = view.DragArrow()->GetNode();
    ASSERT_TRUE(arrow->ActiveSelf());
    // The pivot is the middle of the arrow's left end. Placed on the castle, the arrow therefore
    // grows away from it, with its width as its length.
    EXPECT_EQ(arrow->Pivot, (Vec2{0, 0.5f}));
    EXPECT_EQ(arrow->AnchoredPosition, (Vec2{game.Map.Sectors[0].Pos.x, game.Map.Sectors[0].Pos.y}));
    // 120 pixels to the right of the castle, in map units of the scaled island.
    EXPECT_NEAR(arrow->SizeDelta.x, 120 / root.MapRoot()->LocalScale.x, 1.0f);
    EXPECT_NEAR(arrow->Rotation, 0, 0.5f);
    events.PointerUp(0, start + Vec2{120, 0});
    EXPECT_FALSE(arrow->ActiveSelf());
}

TEST_F(BattleViewTest, ADropOverTheHudSendsNothing) {
    Play(SmallIsland());
    const Vec2 start = CanvasCentre(ViewOf(0)->Fill());
    // The finger first leaves the castle and then ends on the panel, so a real drag is under way
    // when it is released over the HUD.
    stage.Events().DragAlong({start, start + Vec2{0, -60}, CanvasCentre(hud->BottomPanel())});
    EXPECT_TRUE(game.Marches().empty());
    EXPECT_FALSE(view.DragArrow()->GetNode()->ActiveSelf());
}

TEST_F(BattleViewTest, TappingAnEnemySendsFromTheStrongestNeighbour) {
    // Two own fields, 10 and 20 troops, both next to the enemy field below them.
    Play(Island(3, 2, {{0, 0, Owner::Player, 10}, {1, 0, Owner::Player, 20}, {0, 1, Owner::Red, 5}}));
    TapSector(2);
    ASSERT_EQ(game.Marches().size(), 1u);
    EXPECT_EQ(game.Marches()[0].From->Id, 1);
    EXPECT_EQ(game.Marches()[0].To->Id, 2);
    // The tap on the enemy also moves the selection to the sector that sent the troops, here the
    // one with 20.
    EXPECT_EQ(game.Selected, &game.Map.Sectors[1]);
    Frames(30);
    EXPECT_TRUE(ViewOf(1)->Selected());
    EXPECT_TRUE(ViewOf(2)->Target());
    EXPECT_GT(ViewOf(1)->Glow()->Color.a, 0);
}

TEST_F(BattleViewTest, BattleEffectsAndToastsReachTheScreen) {
    Play(SmallIsland());
    // Starting a level greets the player and rings the castle with a shock wave.
    ASSERT_FALSE(toasts.empty());
    EXPECT_EQ(toasts.back(), "Level 1: capture every enemy castle!");
    EXPECT_TRUE(toaster->Showing());
    EXPECT_EQ(toaster->Text()->Value, toasts.back());
    // The name Wave is used in two layers: in the sea it is a piece of water, here it is a shock
    // wave.
    EXPECT_EQ(CountNamed(view.FxLayer(), "Wave"), 1);

    DragSectors(0, 1);
    // Stops in the very frame in which the sector changes hands, because the sparks and the pop
    // checked below last only a short time.
    for (int i = 0; i < 300 && game.Map.Sectors[1].Owner != Owner::Player; ++i) Frame();
    ASSERT_EQ(game.Map.Sectors[1].Owner, Owner::Player);
    // The neutral field falls: a shock wave and a burst of sparks, and the sector pops.
    EXPECT_EQ(CountNamed(view.FxLayer(), "Spark"), 12);
    EXPECT_EQ(CountNamed(view.FxLayer(), "Wave"), 1);
    EXPECT_LT(ViewOf(1)->GetNode()->LocalScale.x, 1);
    Seconds(2);
    EXPECT_EQ(CountNamed(view.FxLayer(), "Spark"), 0);  // effects clean up after themselves
}

}  // namespace
}  // namespace presentation_test
