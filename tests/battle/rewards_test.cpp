/*
 * Plays small hand-made islands to a known result and checks what the game pays for it in points,
 * gold, troops, items and loss streak. Most tests set up the save, start the battle with Play,
 * land one march and then read the controller, the save and the recorded view calls. The rally
 * tests call the reward directly, with no march. The save is shared by the rows of a table, so a
 * row either resets what it needs or compares with values read before the reward.
 */
#include "battle_fixture.h"

namespace battle_test {

namespace {

// Adds up the counts of a list of items, so a test can tell that one was gained without knowing
// which. An empty list gives 0.
int Sum(const std::vector<int>& values) {
    int sum = 0;
    for (int v : values) sum += v;
    return sum;
}

// The player's castle (0) next to the last Red sector (1), with a far field (2).
GameMap Duel(float redTroops) {
    // Sector 1 is all that Red owns, so taking it wins the battle. The field's 90 troops stay
    // neutral, which shows that a win does not need the whole island.
    return Island(3, 1,
                  {{0, 0, Owner::Player, 40, SectorKind::HQ},
                   {1, 0, Owner::Red, redTroops},
                   {2, 0, Owner::Neutral, 90}});
}

}  // namespace

class Rewards : public BattleTest {};

TEST_F(Rewards, PointsMultiplierScalesEveryAward) {
    // Unlocked before Play so that the battle starts with the bonus. A neutral field's 10 points
    // become 13, and an enemy castle's 120 become 156.
    save.UnlockHero(progression::Hero::Nyx);  // +30% points
    Play(Island(4, 1,
                {{0, 0, Owner::Player, 80, SectorKind::HQ},
                 {1, 0, Owner::Neutral, 1},
                 {2, 0, Owner::Red, 1, SectorKind::HQ},
                 {3, 0, Owner::Red, 2}}));
    game.SendTroops(At(0), At(1), 0.25f, Owner::Player);
    RunUntilArrived();
    EXPECT_EQ(game.LevelPoints, 13);
    EXPECT_EQ(save.points, 13);
    EXPECT_EQ(save.totalPoints, 13);
    EXPECT_EQ(view.Outcomes.back(), (Outcome{Outcome::Kind::PointsEarned, &At(1), Owner::Player,
                                             Owner::Neutral, Owner::Player, 13}));

    // Refilled so that 29 troops march on a castle held by one. Red keeps sector 3, so the battle
    // goes on and no victory bonus mixes with the castle's points.
    At(1).Troops = 30;
    game.SendTroops(At(1), At(2), 1, Owner::Player);
    RunUntilArrived();
    EXPECT_EQ(game.LevelPoints, 13 + 156);
    EXPECT_TRUE(Toasted("Crimson Legion castle has fallen!"));
    EXPECT_EQ(view.Toasts.back().color, engine::Palette::Red);
    EXPECT_EQ(game.State, GameState::Playing) << "Red still holds a sector";
}

TEST_F(Rewards, VictoryPaysTheBonusAnItemAndFromLevelTwoAShard) {
    for (int level : {1, 2}) {
        SCOPED_TRACE(level);
        // A new save drops the winnings of the row before, so the totals below belong to one
        // battle. The level and the streak have to be set after it, and before Play.
        save = progression::SaveData(store);
        save.level = level;
        save.lossStreak = 3;
        Play(Duel(1));
        game.SendTroops(At(0), At(1), 0.5f, Owner::Player);
        RunUntilArrived();
        ASSERT_EQ(game.State, GameState::Result);
        EXPECT_TRUE(game.LastResultVictory);
        int bonus = level == 1 ? 150 : 200;
        EXPECT_EQ(game.LastResultBonus, bonus);
        // Taking the Red sector pays 20, so the totals are 170 points on level 1 and 220 on level
        // 2.
        EXPECT_EQ(game.LevelPoints, 20 + bonus);
        EXPECT_EQ(save.points, 20 + bonus);
        EXPECT_EQ(save.level, level + 1);
        EXPECT_EQ(save.lossStreak, 0);
        // One item, either a banner or a relic; the sum over both lists leaves open which.
        EXPECT_EQ(Sum(save.banners) + Sum(save.relics), 1);
        EXPECT_EQ(Sum(save.heroShards), level == 1 ? 0 : 1);
        ASSERT_TRUE(game.LastResultLoot);
        // The loot text joins a second prize with these words, so finding them means that it names
        // the shard too.
        bool withShard = game.LastResultLoot->find(" and a ") != std::string::npos;
        EXPECT_EQ(withShard, level > 1) << *game.LastResultLoot;
        EXPECT_TRUE(view.Saw("Won"));
        EXPECT_EQ(view.Calls.back(), "Result");
        EXPECT_TRUE(Stored());
        EXPECT_EQ(game.Selected, nullptr);
    }
}

TEST_F(Rewards, DefeatCountsTheLossStreakUpToFour) {
    // The streak before and after one defeat: it grows by one and stops at 4.
    for (auto [before, after] : {std::pair{0, 1}, std::pair{3, 4}, std::pair{4, 4}}) {
        save.lossStreak = before;
        Play(Island(
            3, 1, {{0, 0, Owner::Player, 1, SectorKind::HQ}, {1, 0, Owner::Red, 40}, {2, 0, Owner::Red, 2}}));
        game.SendTroops(At(1), At(0), 1, Owner::Red);
        RunUntilArrived();
        ASSERT_EQ(game.State, GameState::Result);
        EXPECT_FALSE(game.LastResultVictory);
        EXPECT_EQ(game.LastResultBonus, 0);
        EXPECT_FALSE(game.LastResultLoot);
        EXPECT_EQ(save.lossStreak, after);
        EXPECT_EQ(save.level, 1);
        EXPECT_TRUE(view.Saw("Lost"));
    }
}

TEST_F(Rewards, RallyCallFigures) {
    const struct {
        int level;
        float mult;
        int target, each, gold, points;
    } table[] = {{4, 1, 42, 3, 50, 15}, {1, 2.5f, 82, 8, 125, 38}};
    // Without a multiplier, level 1 gives 33 troops to the target, 3 to every sector, 50 gold and
    // 15 points. Times 2.5 that is 82.5, 7.5, 125 and 37.5, paid as 82, 8, 125 and 38, so halves
    // go to the even number.
    for (const auto& row : table) {
        SCOPED_TRACE(row.level);
        save.level = row.level;
        Play(Island(
            3, 1,
            {{0, 0, Owner::Player, 10, SectorKind::HQ}, {1, 0, Owner::Player, 5}, {2, 0, Owner::Red, 2}}));
        // Changed on the running battle; the reward reads it at the moment of the call.
        game.Rules.AdRewardMult = row.mult;
        int pointsBefore = save.points;
        float goldBefore = game.Gold();
        game.ApplyRallyCall();  // the castle is selected
        // The selected sector gets both parts, 10 + 42 + 3 = 55 in the first row, while the other
        // one gets just the 3.
        EXPECT_FLOAT_EQ(At(0).Troops, 10.0f + row.target + row.each);
        EXPECT_FLOAT_EQ(At(1).Troops, 5.0f + row.each);
        EXPECT_FLOAT_EQ(At(2).Troops, 2);
        EXPECT_FLOAT_EQ(game.Gold() - goldBefore, static_cast<float>(row.gold));
        EXPECT_EQ(save.points - pointsBefore, row.points);
        std::string message = "Rally Call! +" + std::to_string(row.target) + " troops, +" +
                              std::to_string(row.each) + " in every sector, +" + std::to_string(row.gold) +
                              " gold";
        ASSERT_FALSE(view.Toasts.empty());
        // Compares the beginning of the message only, so more text may follow the gold.
        EXPECT_EQ(view.Toasts.back().text.rfind(message, 0), 0u) << view.Toasts.back().text;
        EXPECT_EQ(view.Toasts.back().color, engine::Palette::GoldDeep);
        EXPECT_TRUE(Reported(
            {Outcome::Kind::Rallied, &At(0), Owner::Player, Owner::Neutral, Owner::Player, row.target}));
        EXPECT_TRUE(Stored());
    }
}

TEST_F(Rewards, RallyCallLandsOnTheCastleWithoutASelection) {
    Play(Island(
        3, 1, {{0, 0, Owner::Player, 10}, {1, 0, Owner::Player, 5, SectorKind::HQ}, {2, 0, Owner::Red, 2}}));
    // Play leaves the castle selected, so a tap on it takes the selection away. The castle is
    // sector 1 here, so the large part going to the first sector of the list would be noticed.
    game.TapSector(At(1));  // deselect
    ASSERT_EQ(game.Selected, nullptr);
    game.ApplyRallyCall();
    EXPECT_FLOAT_EQ(At(1).Troops, 5 + 33 + 3);
    EXPECT_FLOAT_EQ(At(0).Troops, 10 + 3);
}

TEST_F(Rewards, RallyCallWithoutSectorsDoesNothing) {
    Play(Island(2, 1, {{0, 0, Owner::Neutral, 10}, {1, 0, Owner::Red, 5}}));
    // With no sector of the player's there is nowhere to land the troops, so the whole reward is
    // skipped: no message, no points and no call to the view.
    game.ApplyRallyCall();
    EXPECT_TRUE(view.Calls.empty());
    EXPECT_EQ(save.points, 0);
}

}  // namespace battle_test
