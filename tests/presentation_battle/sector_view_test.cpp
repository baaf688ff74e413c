/*
 * Drives a real SectorView on the fixture's canvas and checks what it paints and what it reports
 * back. The view keeps a link to its battle sector rather than a copy, so a test edits the
 * sector's fields and then calls Refresh or steps frames to see the result. Taps and drops come
 * back through the two callbacks given at creation, which append sector addresses to vectors that
 * the tests read.
 */
#include <cmath>

#include "battle_ui_fixture.h"

namespace presentation_test {
namespace {

// A lone sector view on the interface canvas, with its taps and drops recorded.
class SectorViewTest : public BattleUiTest {
  protected:
    // The view reads this object again on later refreshes, so it has to live as long as the view
    // is used. The fraction in 12.9 tells cutting off (12) from rounding (13) in the troop text.
    battle::Sector sector = MakeSector(Owner::Player, 12.9f, SectorKind::Normal);
    SectorView* sectorView = nullptr;
    std::vector<const battle::Sector*> tapped;
    // Each pair holds the sector dragged from and the sector dropped on; the second is null when
    // the drop hit no sector.
    std::vector<std::pair<const battle::Sector*, const battle::Sector*>> dropped;

    static battle::Sector MakeSector(Owner owner, float troops, SectorKind kind) {
        battle::Sector s;
        s.Owner = owner;
        s.Troops = troops;
        s.Kind = kind;
        s.Terrain = Terrain::Meadow;
        return s;
    }

    // The callbacks store addresses, so a sector passed here must still exist when a test reads
    // tapped or dropped.
    SectorView* Make(const battle::Sector& s, Vec2 pos = {}) {
        SectorView* made = SectorView::Create(
            s, root.MapRoot(), 80, [this](const battle::Sector& t) { tapped.push_back(&t); }, nullptr,
            [this](const battle::Sector& from, const battle::Sector* to) {
                dropped.push_back({&from, to});
            });
        made->GetNode()->AnchoredPosition = pos;
        return made;
    }

    // The base fixture goes first because Make needs its canvas root. The single frame gives a pop
    // wrongly started by creation the chance to show in the scale.
    void SetUp() override {
        BattleUiTest::SetUp();
        sectorView = Make(sector);
        Frames(1);
    }

    float Scale() const { return sectorView->GetNode()->LocalScale.x; }
};

// The column comes before the row in the name. For a grid size of 80, HexH is 2 * 80 * 0.95 = 152
// and HexW about 131.6, the proportions of a regular hexagon standing on a point.
TEST_F(SectorViewTest, IsNamedAndSizedFromTheGrid) {
    sector.Col = 3;
    sector.Row = 2;
    SectorView* other = Make(sector);
    EXPECT_EQ(other->GetNode()->Name, "Sector_3_2");
    EXPECT_FLOAT_EQ(other->HexH, 2 * 80 * 0.95f);
    EXPECT_FLOAT_EQ(other->HexW, other->HexH * 0.8660254f);
    EXPECT_EQ(other->GetNode()->SizeDelta, (Vec2{other->HexW, other->HexH}));
}

TEST_F(SectorViewTest, FirstPaintNeverPopsButACaptureDoesOnce) {
    EXPECT_FLOAT_EQ(Scale(), 1);  // owned from the start, still no pop
    EXPECT_EQ(sectorView->ShownOwner(), static_cast<int>(Owner::Player));

    // Refresh(false) compares the sector's owner with the one last shown, and a difference starts
    // the pop. It shrinks the node within one frame and is over half a second later.
    sector.Owner = Owner::Red;
    sectorView->Refresh(false);
    Frames(1);
    EXPECT_LT(Scale(), 0.9f);
    Seconds(0.5);
    EXPECT_FLOAT_EQ(Scale(), 1);

    sectorView->Refresh(false);  // same owner again: no second pop
    Frames(1);
    EXPECT_FLOAT_EQ(Scale(), 1);
    EXPECT_EQ(sectorView->Ring()->Color, Palette::Red);
}

TEST_F(SectorViewTest, ForcedRefreshRepaintsWithoutPopping) {
    // Black is planted in the ring so that a repaint can be seen although the owner has not
    // changed.
    sectorView->Ring()->Color = {0, 0, 0, 1};
    sectorView->Refresh(true);
    Frames(1);
    EXPECT_FLOAT_EQ(Scale(), 1);
    EXPECT_EQ(sectorView->Ring()->Color, Palette::Player);
}

TEST_F(SectorViewTest, ShowsWholeTroopsAndRewritesOnlyOnChange) {
    EXPECT_EQ(sectorView->TroopText()->Value, "12");
    // The planted text shows whether Refresh writes the label. Going from 12.9 to 12.99 leaves the
    // whole number at 12, so the text survives; 13.01 makes it 13 and the label is written again.
    sectorView->TroopText()->Value = "unchanged";
    sector.Troops = 12.99f;
    sectorView->Refresh(false);
    EXPECT_EQ(sectorView->TroopText()->Value, "unchanged");
    sector.Troops = 13.01f;
    sectorView->Refresh(false);
    EXPECT_EQ(sectorView->TroopText()->Value, "13");
}

TEST_F(SectorViewTest, OwnerColours) {
    const Color meadow = Palette::TerrainColor(Terrain::Meadow);
    struct Case {
        Owner owner;
        SectorKind kind;
        Color ring, badge, flag;
    };
    const Case cases[] = {
        {Owner::Neutral, SectorKind::HQ, {1, 1, 1, 0.55f}, Palette::Hex("#A39383"), Palette::Neutral},
        {Owner::Boss, SectorKind::Core, Palette::Boss, Palette::Boss, {}},
        {Owner::Orange, SectorKind::HQ, Palette::Orange, Palette::Orange, Palette::Orange},
    };
    for (const Case& c : cases) {
        battle::Sector s = MakeSector(c.owner, 3, c.kind);
        SectorView* v = Make(s);
        SCOPED_TRACE(static_cast<int>(c.owner));
        EXPECT_EQ(v->Ring()->Color, c.ring);
        EXPECT_EQ(v->Badge()->Color, c.badge);
        // This is an ASSERT because the lines below depend on the flag. The Core case has none, so
        // its flag colour stays empty and is not compared.
        ASSERT_EQ(v->Flag() != nullptr, c.kind == SectorKind::HQ);
        if (v->Flag()) {
            EXPECT_EQ(v->Flag()->Color, c.flag);
        }
        EXPECT_FLOAT_EQ(v->Decor()->Color.a, 0.35f);  // faded under the kind's icon
        // An owned hexagon's fill moves 22% of the way from the terrain colour to the ring colour:
        // a channel at 0.5 with a ring at 1 ends at 0.61.
        const Color fill = v->FillImage()->Color;
        if (c.owner == Owner::Neutral) {
            EXPECT_EQ(fill, meadow);
        } else {
            EXPECT_NEAR(fill.r, meadow.r + (c.ring.r - meadow.r) * 0.22f, 1e-5f);
            EXPECT_NEAR(fill.b, meadow.b + (c.ring.b - meadow.b) * 0.22f, 1e-5f);
        }
    }
}

TEST_F(SectorViewTest, WallShieldsFollowTheWallLevel) {
    // Level 1 lights shield 0 alone, while 3 and 5 both light all three, so a level above the
    // number of shields is harmless.
    for (int level : {0, 1, 3, 5}) {
        sector.FortLevel = level;
        sectorView->Refresh(false);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(sectorView->Fort(i)->GetNode()->ActiveSelf(), i < level) << level << " shield " << i;
    }
}

TEST_F(SectorViewTest, BuildBarShowsProgressAndNeverDividesByZero) {
    struct Case {
        float timer, total;
        bool shown;
        float progress;
    };
    // Progress is the share of time already spent: 1 - 4.5 / 6 = 0.25. With a total of 0 the bar
    // still shows, and the expected 0.5 matches a divisor held at 0.1, as 1 - 0.05 / 0.1.
    const Case cases[] = {{4.5f, 6, true, 0.25f}, {0.05f, 0, true, 0.5f}, {0, 6, false, 0}};
    for (const Case& c : cases) {
        sector.BuildTimer = c.timer;
        sector.BuildTotal = c.total;
        // No Refresh is called here: the view picks up the build timer from the sector during the
        // frame.
        Frames(1);
        EXPECT_EQ(sectorView->BuildBar()->ActiveSelf(), c.shown) << c.timer;
        if (c.shown) {
            EXPECT_NEAR(sectorView->BuildFill()->AnchorMax.x, c.progress, 1e-5f) << c.timer;
            // The bar's middle lies 14 above the hexagon's lower edge.
            const engine::ui::Rect bar = sectorView->BuildBar()->ScreenBounds();
            const engine::ui::Rect hex = sectorView->GetNode()->ScreenBounds();
            EXPECT_NEAR(bar.y + bar.height / 2 - hex.y, 14, 0.01f) << c.timer;
            EXPECT_NEAR(bar.height, 14, 0.01f);
        }
    }
}

TEST_F(SectorViewTest, HighlightPulsesOnRealTimeAndClearsAtOnce) {
    engine::Time().SetTimeScale(0);  // a paused battle
    sectorView->SetHighlight(true, false);
    float low = 1, high = 0;
    // Game time stands still, so the alpha can only move if the pulse runs on unscaled time. The
    // 90 frames are enough to catch both a faint and a strong glow.
    for (int i = 0; i < 90; ++i) {
        Frames(1);
        const Color glow = sectorView->Glow()->Color;
        EXPECT_EQ(glow.WithAlpha(1), (Color{1, 0.95f, 0.4f, 1}));
        low = std::min(low, glow.a);
        high = std::max(high, glow.a);
    }
    EXPECT_LT(low, 0.2f);
    EXPECT_GT(high, 0.9f);

    sectorView->SetHighlight(false, true);
    Frames(20);
    EXPECT_EQ(sectorView->Glow()->Color.WithAlpha(1), (Color{1, 1, 1, 1}));
    EXPECT_LE(sectorView->Glow()->Color.a, 0.8f);

    sectorView->SetHighlight(false, false);
    // The alpha is read before a frame has run, since clearing may not wait for the next update,
    // and again later to show that the pulse does not bring it back.
    EXPECT_EQ(sectorView->Glow()->Color.a, 0);
    Frames(5);
    EXPECT_EQ(sectorView->Glow()->Color.a, 0);
}

TEST_F(SectorViewTest, TapsCountOnlyOnTheHexagon) {
    const engine::ui::Rect bounds = sectorView->Fill()->ScreenBounds();
    stage.Events().Tap(Vec2{bounds.x + 3, bounds.y + 3});  // the rectangle's clear corner
    EXPECT_TRUE(tapped.empty());
    TapNode(sectorView->Fill());
    ASSERT_EQ(tapped.size(), 1u);
    EXPECT_EQ(tapped[0], &sector);
}

TEST_F(SectorViewTest, DropsReportTheSectorUnderThePointerOrNone) {
    battle::Sector other = MakeSector(Owner::Red, 4, SectorKind::Normal);
    // At 300 below, the neighbour is clear of the first hexagon, which is 152 high.
    SectorView* neighbour = Make(other, {0, -300});
    Frames(1);
    const Vec2 start = CanvasCentre(sectorView->Fill());
    // The ends are the neighbour's centre, a point 600 up where no view stands, and a point about
    // 30 from the start, still inside the first hexagon.
    const Vec2 ends[] = {CanvasCentre(neighbour->Fill()), start + Vec2{0, 600}, start + Vec2{5, 30}};
    for (const Vec2& end : ends) {
        stage.Events().DragAlong({start, start + Vec2{0, 40}, end});
        // Taps are checked after the second drag, before the third one ends on the sector it began
        // on.
        if (end == ends[1]) {
            EXPECT_TRUE(tapped.empty());  // a drag that ends elsewhere is no tap
        }
    }
    ASSERT_EQ(dropped.size(), 3u);
    EXPECT_EQ(dropped[0], std::make_pair(static_cast<const battle::Sector*>(&sector),
                                         static_cast<const battle::Sector*>(&other)));
    EXPECT_EQ(dropped[1].second, nullptr);  // over open water
    EXPECT_EQ(dropped[2].second, &sector);  // back on the starting sector
}

}  // namespace
}  // namespace presentation_test
