/*
 * Drives the player's commands: taps, drags, the send percentage and wall building. The controller
 * turns a tap or drop into a march at the stored percentage, a change of selection, or a toast
 * that says why not. Play leaves the castle selected and the tests count on it, so the order of
 * taps matters: the same tap can send, select or deselect depending on the selection before it.
 */
#include "battle_fixture.h"

namespace battle_test {

namespace {

// A full 3 x 2 grid with a castle at 0. Neighbours: 0 [1 3], 1 [2 0 4 3], 2 [1 5 4], 3 [4 1 0], 4 [5 3 2 1],
// 5 [4 2].
GameMap Grid(std::vector<std::pair<Owner, float>> cells) {
    std::vector<Cell> list;
    // cells needs six entries, as the index is unchecked; entry 4 lands in column 1, row 1.
    for (int i = 0; i < 6; ++i) list.push_back({i % 3, i / 3, cells[i].first, cells[i].second});
    list[0].kind = SectorKind::HQ;
    return Island(3, 2, list);
}

const auto N = Owner::Neutral;
const auto P = Owner::Player;
const auto R = Owner::Red;

}  // namespace

class Commands : public BattleTest {};

// The share is rounded down: 50% of 7.9 is 3.95, so 3 go and 4.9 stay. At 100% one troop is held
// back: 5.5 sends 4, and 1.9 has no whole troop to spare.
TEST_F(Commands, SendsAreWholeTroopsAndAllLeavesOneBehind) {
    const struct {
        float troops;
        int percent;
        int sent;
        float left;
    } table[] = {{7.9f, 50, 3, 4.9f}, {5.5f, 100, 4, 1.5f}, {1.9f, 100, 0, 1.9f}, {40, 25, 10, 30}};
    for (const auto& row : table) {
        SCOPED_TRACE(row.troops);
        Play(Grid({{P, row.troops}, {N, 50}, {N, 50}, {N, 50}, {N, 50}, {R, 2}}));
        save.sendPercent = row.percent;
        game.TapSector(At(1));  // the castle is selected at the start; its neighbour gets the send
        EXPECT_NEAR(At(0).Troops, row.left, 1e-5);
        if (row.sent == 0) {
            EXPECT_TRUE(game.Marches().empty());
            EXPECT_TRUE(Toasted("Not enough troops here"));
            continue;
        }
        ASSERT_EQ(game.Marches().size(), 1u);
        const March& m = game.Marches()[0];
        // March numbers start again at 1 with each Play.
        EXPECT_EQ(m.Id, 1);
        EXPECT_FLOAT_EQ(m.Troops, static_cast<float>(row.sent));
        EXPECT_FLOAT_EQ(m.Duration, Distance(At(0).Pos, At(1).Pos) / 170);
        EXPECT_TRUE(Reported({Outcome::Kind::Sent, &At(1), Owner::Player}));
        EXPECT_EQ(game.Selected, &At(0)) << "the selection stays";
    }
}

TEST_F(Commands, TappingAnEnemyAttacksFromTheStrongestNeighbour) {
    Play(Grid({{P, 12}, {R, 30}, {P, 12}, {N, 50}, {N, 50}, {N, 50}}));
    game.TapSector(At(1));  // the castle at 0 is selected and next to it: it sends
    ASSERT_NE(MarchFrom(0), nullptr);

    // A fresh battle, because the first send has already taken troops from sector 0.
    Play(Grid({{P, 12}, {R, 30}, {P, 12}, {N, 50}, {N, 50}, {N, 50}}));
    game.TapSector(At(0));  // deselect first
    EXPECT_EQ(game.Selected, nullptr);
    game.TapSector(At(1));
    EXPECT_EQ(game.Selected, &At(2)) << "equal troops: the first in the target's neighbour list";
    ASSERT_NE(MarchFrom(2), nullptr);
    // Half of 12: the percentage starts at 50.
    EXPECT_FLOAT_EQ(MarchFrom(2)->Troops, 6);
    EXPECT_EQ(game.Inspected, &At(2)) << "selecting the source inspects it";
}

TEST_F(Commands, TapsSelectDeselectAndRefuseFarTargets) {
    Play(Grid({{P, 12}, {N, 50}, {N, 50}, {N, 50}, {N, 50}, {P, 12}}));
    game.TapSector(At(5));  // own, not next to the selected castle: selects it
    EXPECT_EQ(game.Selected, &At(5));
    EXPECT_TRUE(view.Saw("Highlight 0 off"));
    EXPECT_TRUE(view.Saw("Highlight 5 selected"));
    EXPECT_TRUE(view.Saw("Highlight 4 target"));
    EXPECT_TRUE(view.Saw("Highlight 2 target"));
    EXPECT_TRUE(Reported({Outcome::Kind::Tapped, &At(5)}));
    game.TapSector(At(5));
    EXPECT_EQ(game.Selected, nullptr);

    view.Clear();
    // Sector 5 still holds 12 but is not next to sector 1, so it cannot be the source.
    At(0).Troops = 1.5f;    // too weak to attack from
    game.TapSector(At(1));  // neighbours 2, 0, 4, 3: none of ours holds two troops
    EXPECT_EQ(game.Selected, nullptr);
    EXPECT_TRUE(Reported({Outcome::Kind::Tapped, &At(1)}));
    EXPECT_TRUE(Toasted("Too far away: attack it from a sector next to it"));
}

TEST_F(Commands, TapsOutsidePlayAreIgnored) {
    Play(Grid({{P, 12}, {N, 50}, {N, 50}, {N, 50}, {N, 50}, {R, 2}}));
    game.Pause();
    game.TapSector(At(1));
    EXPECT_TRUE(game.Marches().empty());
    // Play cleared the log, so an empty one shows that Pause makes no view call either.
    EXPECT_TRUE(view.Calls.empty());
}

TEST_F(Commands, DragShowsTheArrowAndDropSendsToNeighboursOnly) {
    Play(Grid({{P, 12}, {N, 50}, {N, 50}, {N, 50}, {N, 50}, {R, 2}}));
    engine::Vec2 from = At(0).Pos;
    // The offset (30, 40) gives an arrow 50 long at atan2(40, 30) = 0.927295 radians.
    game.DragFrom(At(0), {from.x + 30, from.y + 40});
    ASSERT_TRUE(view.Saw("DragArrow "));
    EXPECT_NE(view.Calls.back().find(" 50 16 0.927295"), std::string::npos) << view.Calls.back();

    game.DropOn(At(0), &At(5));
    EXPECT_TRUE(view.Saw("HideDragArrow"));
    EXPECT_TRUE(Toasted("Drag to a sector right next to it"));
    EXPECT_EQ(game.Inspected, &At(5));
    EXPECT_TRUE(game.Marches().empty());

    game.DropOn(At(0), nullptr);
    game.DropOn(At(0), &At(0));
    EXPECT_TRUE(game.Marches().empty());

    game.DropOn(At(0), &At(3));
    ASSERT_NE(MarchFrom(0), nullptr);
    EXPECT_EQ(MarchFrom(0)->To, &At(3));
}

TEST_F(Commands, SendPercentSnapsToQuartersAndSavesOnlyOnChange) {
    const struct {
        int asked, stored;
        bool saved;
    } table[] = {{60, 50, false},   {10, 25, true},  {90, 100, true},
                 {100, 100, false}, {-40, 25, true}, {63, 75, true}};
    // The first row rounds 60 to the 50 already set, so nothing is written. 63 is nearer to 75
    // than to 50, and 25 is the lowest value, which 10 and -40 are raised to.
    for (const auto& row : table) {
        SCOPED_TRACE(row.asked);
        if (row.stored == 25 && row.asked < 0) save.sendPercent = 75;
        // With the key removed, Stored tells whether this one call saved.
        store.DeleteKey(progression::SaveData::StorageKey);
        game.SetSendPercent(row.asked);
        EXPECT_EQ(game.SendPercent(), row.stored);
        EXPECT_EQ(Stored(), row.saved);
    }
}

class Walls : public BattleTest {};

TEST_F(Walls, BuildersGoldAndLevelsLimitConstruction) {
    Play(Grid({{P, 12}, {P, 5}, {N, 50}, {N, 50}, {N, 50}, {R, 2}}));
    EXPECT_EQ(game.CanFortify(nullptr), "Select one of your sectors");
    EXPECT_EQ(game.CanFortify(&At(2)), "Select one of your sectors");
    EXPECT_EQ(game.FortCost(At(0)), 60);
    game.Fortify();  // the castle is selected
    EXPECT_FLOAT_EQ(game.Gold(), 20);
    EXPECT_FLOAT_EQ(At(0).BuildTimer, 6);
    EXPECT_FLOAT_EQ(At(0).BuildTotal, 6);
    EXPECT_EQ(game.BuildersBusy(), 1);
    EXPECT_TRUE(Reported({Outcome::Kind::WallsStarted, &At(0), Owner::Player}));
    EXPECT_EQ(game.CanFortify(&At(0)), "Already building");
    // 20 gold is too little as well, but busy builders are reported before the price.
    EXPECT_EQ(game.CanFortify(&At(1)), "All builders busy");

    game.TapSector(At(1));  // reinforces: the selection stays on the castle
    // The second tap deselects the castle and the third selects sector 1, so Fortify is aimed
    // there.
    game.TapSector(At(0));
    game.TapSector(At(1));
    view.Clear();
    game.Fortify();
    EXPECT_TRUE(Toasted("All builders busy"));

    Run(6.05f);
    EXPECT_EQ(At(0).FortLevel, 1);
    EXPECT_EQ(At(0).BuildTimer, 0);
    EXPECT_TRUE(Reported({Outcome::Kind::WallsBuilt, &At(0), Owner::Player}));
    EXPECT_EQ(game.FortCost(At(0)), 120);
    // Two sectors have added about 6 gold to the 20 left, still short of 60.
    EXPECT_EQ(game.CanFortify(&At(1)), "Need 60 gold");

    At(0).FortLevel = 3;
    EXPECT_EQ(game.CanFortify(&At(0)), "Walls at max level");
}

TEST_F(Walls, BonusesShortenAndCheapenWalls) {
    save.UnlockHero(progression::Hero::Torvin);
    save.relics[5] = 1;  // Mason's Hammer: 0.4 + 0.2
    Play(Grid({{P, 12}, {N, 50}, {N, 50}, {N, 50}, {N, 50}, {R, 2}}));
    // The discounts add up to 0.6, so 60 becomes 24; at level 2 the price of 180 becomes 72.
    EXPECT_EQ(game.FortCost(At(0)), 24);
    At(0).FortLevel = 2;
    EXPECT_EQ(game.FortCost(At(0)), 72);
    At(0).FortLevel = 0;

    game.Rules.WallBuildMult = 3;
    game.Fortify();
    EXPECT_FLOAT_EQ(At(0).BuildTotal, 2);
    // 114 frames fall short of the 120 that 2 seconds need; 9 more pass them.
    Run(1.9f);
    EXPECT_EQ(At(0).FortLevel, 0);
    Run(0.15f);
    EXPECT_EQ(At(0).FortLevel, 1);
}

}  // namespace battle_test
