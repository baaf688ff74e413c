/*
 * Checks which marches the computer sides send, and when. Most tests lay out a small island with
 * Play, call ThinkFaction or ThinkBoss once and read the resulting marches, so a single decision
 * is judged with no time passing. The timer tests instead step the battle with Run, and raise the
 * bots' think interval far beyond the run so that only the Warlord acts.
 */
#include "battle_fixture.h"

namespace battle_test {

namespace {

// A 3 x 2 grid with the bot (or the lair) at 1 and the player's castle at 5.
// Neighbours: 0 [1 3], 1 [2 0 4 3], 2 [1 5 4], 3 [4 1 0], 4 [5 3 2 1], 5 [4 2].
GameMap Around(Cell c0, Cell c1, Cell c2, Cell c3, Cell c4) {
    std::vector<Cell> cells = {c0, c1, c2, c3, c4, {2, 1, Owner::Player, 30, SectorKind::HQ}};
    // The position follows from the argument's place, so callers may leave c and r at zero: index
    // 4 becomes column 1, row 1. The castle at column 2, row 1 completes the grid as sector 5.
    for (int i = 0; i < 5; ++i) {
        cells[i].c = i % 3;
        cells[i].r = i / 3;
    }
    return Island(3, 2, cells);
}

Cell Neutral(float troops, SectorKind kind = SectorKind::Normal) {
    return {0, 0, Owner::Neutral, troops, kind};
}
Cell Red(float troops) {
    return {0, 0, Owner::Red, troops};
}

}  // namespace

class Bots : public BattleTest {};

// The neighbours hold a single troop each, so only the bot's own 7.9 troops can be what keeps it
// still.
TEST_F(Bots, WeakSectorsNeverAct) {
    Play(Around(Neutral(1), Red(7.9f), Neutral(1), Neutral(1), Neutral(1)));
    game.ThinkFaction(Owner::Red);
    EXPECT_TRUE(game.Marches().empty());
}

// 80% of 20 troops is 16, which is enough for the 10 at sector 2; the other three neighbours hold
// 100 and are out of reach.
TEST_F(Bots, AttackNeedsTheEightyPercentSendToWinWithAMargin) {
    Play(Around(Neutral(100), Red(20), Neutral(10), Neutral(100), Neutral(100)));
    game.ThinkFaction(Owner::Red);
    ASSERT_EQ(game.Marches().size(), 1u);
    EXPECT_EQ(game.Marches()[0].To, &At(2));
    EXPECT_FLOAT_EQ(game.Marches()[0].Troops, 16);
    EXPECT_FLOAT_EQ(game.Marches()[0].Duration, Distance(At(1).Pos, At(2).Pos) / 135);

    Play(Around(Neutral(100), Red(20), Neutral(13), Neutral(100), Neutral(100)));
    game.ThinkFaction(Owner::Red);  // need 15: 16 is short of 16.5
    EXPECT_TRUE(game.Marches().empty());
}

// Both targets hold 10 troops, and sector 2 stands before 0 in the bot's neighbour list, so
// picking 0 must come from a preference and not from list order.
TEST_F(Bots, PreferThePlayersCoreToANeutralSector) {
    Play(Around({0, 0, Owner::Player, 10, SectorKind::Core}, Red(20), Neutral(10), Neutral(100),
                Neutral(100)));
    game.ThinkFaction(Owner::Red);
    ASSERT_EQ(game.Marches().size(), 1u);
    EXPECT_EQ(game.Marches()[0].To, &At(0));
}

// The Warlord's sector holds one troop and would be the easiest prey, yet the bot marches on the
// neutral 10.
TEST_F(Bots, AvoidTheWarlord) {
    Play(Around({0, 0, Owner::Boss, 1}, Red(20), Neutral(10), Neutral(100), Neutral(100)));
    game.ThinkFaction(Owner::Red);
    ASSERT_EQ(game.Marches().size(), 1u);
    EXPECT_EQ(game.Marches()[0].To, &At(2));
}

TEST_F(Bots, DifficultySixAndAboveAllowsTwoSends) {
    for (auto [difficulty, sends] : {std::pair{5.5f, 1u}, std::pair{6.0f, 2u}}) {
        // Sectors 1 and 3 are both strong enough and both touch the single troop at 0, so the
        // limit on sends decides the count.
        Play(Around(Neutral(1), Red(20), Neutral(100), Red(20), Neutral(100)));
        game.Rules.Difficulty = difficulty;
        game.ThinkFaction(Owner::Red);
        EXPECT_EQ(game.Marches().size(), sends) << difficulty;
    }
}

TEST_F(Bots, InteriorTroopsMoveTowardsTheFront) {
    // Every neighbour of sector 1 is Red, which makes it interior. With 16 troops it sends 11;
    // with 15, below, it sends none.
    Play(Around(Red(1), Red(16), Red(1), Red(1), Red(1)));
    game.ThinkFaction(Owner::Red);
    ASSERT_EQ(game.Marches().size(), 1u);
    EXPECT_FLOAT_EQ(game.Marches()[0].Troops, 11);
    EXPECT_EQ(game.Marches()[0].To, &At(2)) << "2 and 4 both touch the player; 2 comes first";

    Play(Around(Red(1), Red(15), Red(1), Red(1), Red(1)));
    game.ThinkFaction(Owner::Red);
    EXPECT_TRUE(game.Marches().empty());
}

TEST_F(Bots, BorderSectorsThatCannotAttackHold) {
    // Sector 1 touches neutral land it cannot beat, 30 against 100. It counts as border, so its
    // troops stay instead of moving on to a Red neighbour.
    Play(Around(Red(1), Red(30), Neutral(100), Red(1), Red(1)));
    game.ThinkFaction(Owner::Red);
    EXPECT_TRUE(game.Marches().empty());
}

class Warlord : public BattleTest {};

TEST_F(Warlord, RaidsTheWeakestNeighbourCountingHumansWeaker) {
    // Play takes the map by move, so each run needs a freshly built island.
    auto island = [] {
        return Around({0, 0, Owner::Player, 14}, {0, 0, Owner::Boss, 39, SectorKind::BossLair}, Neutral(5),
                      Neutral(100), Neutral(100));
    };
    Play(island());
    game.ThinkBoss();
    EXPECT_TRUE(game.Marches().empty());

    Play(island());
    // One troop more than the 39 that did nothing above is enough for a raid.
    At(1).Troops = 40;
    game.ThinkBoss();
    ASSERT_EQ(game.Marches().size(), 1u);
    EXPECT_EQ(game.Marches()[0].Owner, Owner::Boss);
    EXPECT_FLOAT_EQ(game.Marches()[0].Troops, 14);
    EXPECT_EQ(game.Marches()[0].To, &At(0)) << "14 - 10 is weaker than 5";
    EXPECT_TRUE(Toasted("The Warlord is raiding you!"));
    EXPECT_EQ(view.Toasts.back().color, engine::Palette::Boss);
}

TEST_F(Warlord, TimerRunsFromLevelTwoOnly) {
    auto island = [] {
        return Around(Neutral(100), {0, 0, Owner::Boss, 200, SectorKind::BossLair}, Neutral(1), Neutral(100),
                      {0, 0, Owner::Red, 2});
    };
    Play(island());
    game.Rules.AiThinkInterval = 1000;  // keep the bots out of it
    Run(40);
    EXPECT_FALSE(view.Saw("MakeMarch 1 5 ")) << "no Warlord at level 1";

    save.level = 2;
    Play(island());
    game.Rules.AiThinkInterval = 1000;
    // 17.9 s and then 0.2 s more bracket the first raid, due at 18 s.
    Run(17.9f);
    EXPECT_FALSE(view.Saw("MakeMarch 1 5 "));
    Run(0.2f);
    EXPECT_TRUE(view.Saw("MakeMarch 1 5 "));
    ASSERT_FALSE(game.Marches().empty());
    EXPECT_EQ(game.Marches()[0].To, &At(2));
}

}  // namespace battle_test

namespace battle_test {

TEST_F(Warlord, RaidsAgainAfterItsIntervalStretchedByTheSlowdown) {
    save.level = 2;  // difficulty 2, slowdown 0.1: every max(12, 18) / 0.9 = 20 s after the first at 18 s
    Play(Around(Neutral(100), {0, 0, Owner::Boss, 400, SectorKind::BossLair}, Neutral(1), Neutral(100),
                {0, 0, Owner::Red, 2}));
    game.Rules.AiThinkInterval = 1000;
    auto raids = [&] {
        // The number after MakeMarch is left open here, so later marches count as well as the
        // first.
        return std::count_if(view.Calls.begin(), view.Calls.end(), [](const std::string& c) {
            return c.rfind("MakeMarch", 0) == 0 && c.find(" 5 ") != std::string::npos;
        });
    };
    Run(18.1f);
    EXPECT_EQ(raids(), 1);
    // This brings the clock to 37.9 s, just short of the second raid at 18 + 20 = 38 s; the next
    // 0.3 s passes it.
    Run(19.8f);
    EXPECT_EQ(raids(), 1);
    Run(0.3f);
    EXPECT_EQ(raids(), 2);
}

}  // namespace battle_test
