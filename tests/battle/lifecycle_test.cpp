/*
 * Follows a level from the title screen through play, pause, restart and result, with the income
 * and production that run in between and the conditions that end it. Init or the fixture's Play
 * builds the island, BeginPlay starts the battle and Update moves it on while the state is
 * Playing. The tests step it with Run or RunUntilArrived and compare state, saved points, the time
 * scale and the log of view calls.
 */
#include "battle_fixture.h"

namespace battle_test {

class Lifecycle : public BattleTest {};

TEST_F(Lifecycle, BuildLevelShowsTheCampaignIslandBehindTheTitle) {
    save.level = 3;
    game.Init();
    EXPECT_EQ(game.State, GameState::Title);
    EXPECT_EQ(game.Rules.Level, 3);
    EXPECT_EQ(game.Map.Cols, 4);
    EXPECT_EQ(game.Map.Rows, 7);
    EXPECT_FLOAT_EQ(game.Gold(), 80);
    // Comparing the whole log fixes the order: the map is cleared before new views are built.
    EXPECT_EQ(view.Calls, (std::vector<std::string>{
                              "ClearMap", "BuildViews " + std::to_string(game.Map.Sectors.size())}));
    Run(5);
    EXPECT_EQ(game.Elapsed, 0) << "nothing runs behind the title";
}

TEST_F(Lifecycle, BeginPlayGivesTheStartBonusesOnce) {
    save.UnlockHero(progression::Hero::Garr);  // +15 starting troops
    save.UnlockHero(progression::Hero::Odo);   // +100 starting gold
    game.Init();
    view.Clear();
    game.BeginPlay();
    Sector* hq = game.Selected;
    ASSERT_NE(hq, nullptr);
    EXPECT_EQ(hq->Kind, SectorKind::HQ);
    // 30 troops plus Garr's 15; the gold below is 80 plus Odo's 100.
    EXPECT_FLOAT_EQ(hq->Troops, 45);
    EXPECT_FLOAT_EQ(game.Gold(), 180);
    EXPECT_EQ(view.Calls.front(), "Begun " + std::to_string(hq->Id));
    EXPECT_TRUE(Toasted("Level 1: capture every enemy castle!"));
    EXPECT_EQ(game.State, GameState::Playing);
    EXPECT_EQ(timeScale, 1);

    Run(1);
    game.Pause();
    game.Resume();
    // Read after Run, as the castle may have grown; another bonus would add 15 to it.
    float troops = hq->Troops;
    game.BeginPlay();  // the battle has run: no second start bonus
    EXPECT_FLOAT_EQ(hq->Troops, troops);
}

TEST_F(Lifecycle, PauseFreezesTheBattleAndGameTime) {
    game.Init();
    game.Pause();
    EXPECT_EQ(game.State, GameState::Title) << "only a running battle pauses";
    game.BeginPlay();
    Run(1);
    game.Pause();
    EXPECT_EQ(game.State, GameState::Paused);
    EXPECT_EQ(timeScale, 0);
    float elapsed = game.Elapsed;
    // Run still calls Update while paused, so it is the controller that ignores the steps.
    Run(3);
    EXPECT_EQ(game.Elapsed, elapsed);
    game.Resume();
    EXPECT_EQ(game.State, GameState::Playing);
    EXPECT_EQ(timeScale, 1);
    game.Resume();
    EXPECT_EQ(game.State, GameState::Playing);
}

TEST_F(Lifecycle, RestartKeepsThePointsEarnedSoFar) {
    Play(Island(
        3, 1, {{0, 0, Owner::Player, 40, SectorKind::HQ}, {1, 0, Owner::Neutral, 1}, {2, 0, Owner::Red, 2}}));
    // 20 troops take the sector held by 1 for 10 points, and Red's sector keeps the level from
    // ending.
    game.SendTroops(At(0), At(1), 0.5f, Owner::Player);
    RunUntilArrived();
    ASSERT_EQ(save.points, 10);
    game.Pause();
    game.Restart();
    EXPECT_TRUE(Stored()) << "banked before rebuilding";
    EXPECT_EQ(save.points, 10);
    // LevelPoints covers one attempt and starts again at 0, while save.points keeps the 10.
    EXPECT_EQ(game.LevelPoints, 0);
    EXPECT_EQ(game.Elapsed, 0);
    EXPECT_EQ(game.State, GameState::Playing);
    EXPECT_EQ(timeScale, 1);
    EXPECT_TRUE(game.Marches().empty());
    EXPECT_EQ(game.Map.Cols, 3) << "the campaign island of level 1 again";
    EXPECT_EQ(game.Map.Rows, 5);

    game.QuitToTitle();
    EXPECT_EQ(game.State, GameState::Title);
}

TEST_F(Lifecycle, PlayingOnAfterAResultRebuildsTheLevel) {
    Play(Island(
        3, 1,
        {{0, 0, Owner::Player, 40, SectorKind::HQ}, {1, 0, Owner::Red, 1}, {2, 0, Owner::Neutral, 90}}));
    // Red's last sector falls to 20 troops, which wins level 1; the neutral sector does not stand
    // in the way.
    game.SendTroops(At(0), At(1), 0.5f, Owner::Player);
    RunUntilArrived();
    ASSERT_EQ(game.State, GameState::Result);
    view.Clear();
    game.BeginPlay();
    ASSERT_GE(view.Calls.size(), 2u);
    EXPECT_EQ(view.Calls[0], "ClearMap");
    EXPECT_EQ(view.Calls[1].rfind("BuildViews ", 0), 0u);
    EXPECT_EQ(game.Rules.Level, 2);
    EXPECT_EQ(game.Map.Cols, 4);
    EXPECT_EQ(game.State, GameState::Playing);
}

// Own sectors pay 0.5 a second each, the Core 3 more and its own-side neighbours 0.6 each: 2 + 3 +
// 1.2 = 6.2.
TEST_F(Lifecycle, GoldComesFromSectorsCoresAndTheirNeighbours) {
    // Row 0: Core (0), own (1), own (2), Red (3); row 1: own (4) next to the Core, neutral (5).
    Play(Island(4, 2,
                {{0, 0, Owner::Player, 5, SectorKind::Core},
                 {1, 0, Owner::Player, 5, SectorKind::HQ},
                 {2, 0, Owner::Neutral, 90},
                 {3, 0, Owner::Red, 2},
                 {0, 1, Owner::Player, 5},
                 {1, 1, Owner::Player, 5}}));
    // Core neighbours: 1 and 4 are ours; 5 (1,1) is not next to (0,0).
    EXPECT_NEAR(game.GoldPerSecond(), 0.5f * 4 + 3 + 0.6f * 2, 1e-5);
    float before = game.Gold();
    Run(1);
    EXPECT_NEAR(game.Gold() - before, 6.2f, 1e-3);
}

TEST_F(Lifecycle, TaxNoticeEveryFiveSecondsWhileACoreIsHeld) {
    Play(Island(3, 1,
                {{0, 0, Owner::Player, 5, SectorKind::Core},
                 {1, 0, Owner::Player, 5, SectorKind::HQ},
                 {2, 0, Owner::Red, 2}}));
    // Far longer than the 5.1 seconds run here, so Red's decisions do not disturb the battle.
    game.Rules.AiThinkInterval = 1000;
    Run(4.9f);
    EXPECT_FALSE(view.Saw("TaxCollected"));
    Run(0.2f);
    EXPECT_TRUE(Reported({Outcome::Kind::TaxCollected, &At(0), Owner::Player}));
}

TEST_F(Lifecycle, ProductionFillsUpToTheCapOnly) {
    Play(Island(3, 1,
                {{0, 0, Owner::Player, 79.9f, SectorKind::HQ},
                 {1, 0, Owner::Neutral, 3, SectorKind::Normal, Terrain::Meadow},
                 {2, 0, Owner::Red, 2}}));
    // The castle has room for just 0.1 more and stops at 80; Red's sector, well below its cap,
    // gains 0.45.
    Run(1);
    EXPECT_FLOAT_EQ(At(0).Troops, 80);
    EXPECT_FLOAT_EQ(At(1).Troops, 3) << "neutral land never produces";
    EXPECT_NEAR(At(2).Troops, 2.45f, 1e-3);
}

class EndOfLevel : public BattleTest {};

TEST_F(EndOfLevel, AnEnemyMarchStillUnderWayKeepsTheBattleGoing) {
    Play(Island(4, 1,
                {{0, 0, Owner::Player, 40, SectorKind::HQ},
                 {1, 0, Owner::Red, 11},
                 {2, 0, Owner::Neutral, 90},
                 {3, 0, Owner::Neutral, 90}}));
    // 10 of Red's 11 leave, so sector 1 is held by a single troop when the player's 20 are sent.
    game.SendTroops(At(1), At(2), 1, Owner::Red);  // hopeless attack under way
    game.SendTroops(At(0), At(1), 0.5f, Owner::Player);
    // After 0.9 seconds the player's march has arrived and Red's has not; with no sector left, Red
    // is still in the battle through it.
    Run(0.9f);
    ASSERT_EQ(At(1).Owner, Owner::Player);
    EXPECT_EQ(game.State, GameState::Playing);
    RunUntilArrived();
    EXPECT_EQ(game.State, GameState::Result);
    EXPECT_TRUE(game.LastResultVictory);
}

TEST_F(EndOfLevel, TheWarlordNeedNotBeBeaten) {
    Play(Island(3, 1,
                {{0, 0, Owner::Player, 40, SectorKind::HQ},
                 {1, 0, Owner::Red, 1},
                 {2, 0, Owner::Boss, 200, SectorKind::BossLair}}));
    // Taking Red's one sector is enough, although the lair and its 200 troops remain.
    game.SendTroops(At(0), At(1), 0.5f, Owner::Player);
    RunUntilArrived();
    EXPECT_EQ(game.State, GameState::Result);
    EXPECT_TRUE(game.LastResultVictory);
}

TEST_F(EndOfLevel, LosingTogetherWithTheLastEnemyIsAVictory) {
    // The Warlord takes the player's last sector and Red's last sector in the same frame.
    Play(Island(3, 1,
                {{0, 0, Owner::Player, 1, SectorKind::HQ},
                 {1, 0, Owner::Boss, 200, SectorKind::BossLair},
                 {2, 0, Owner::Red, 1}}));
    // Both targets are one step from the lair, so the two marches arrive in the same frame.
    game.SendTroops(At(1), At(0), 0.1f, Owner::Boss);
    game.SendTroops(At(1), At(2), 0.1f, Owner::Boss);
    RunUntilArrived();
    EXPECT_EQ(At(0).Owner, Owner::Boss);
    EXPECT_EQ(At(2).Owner, Owner::Boss);
    EXPECT_EQ(game.State, GameState::Result);
    EXPECT_TRUE(game.LastResultVictory);
    // Marches are numbered as they are created, so 2 goes to Red's sector, which falls before the
    // castle does.
    auto first = std::find(view.Calls.begin(), view.Calls.end(), "DestroyMarch 1");
    auto second = std::find(view.Calls.begin(), view.Calls.end(), "DestroyMarch 2");
    EXPECT_LT(second, first) << "marches arriving together resolve in reverse creation order";
}

}  // namespace battle_test
