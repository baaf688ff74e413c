/*
 * Sends marches across small hand-made islands and checks what their arrival does to owners,
 * troops, walls, points, gold and toasts. A case lays out the island with Play, adjusts sectors,
 * calls SendTroops, steps time with RunUntilArrived and reads the sectors and the outcomes the
 * view recorded. Play empties that record, so a case sees its own outcomes, and stepping ends in
 * the frame the last march is gone, so little production or income blurs the numbers.
 */
#include "battle_fixture.h"

namespace battle_test {

namespace {

// Player castle (0), the defender (1), an empty field (2) and a weak Red outpost (3) that never acts.
GameMap Line(Cell defender) {
    // The position is overwritten, so callers may pass any; the defender is sector 1, next to the
    // castle.
    defender.c = 1;
    defender.r = 0;
    return Island(4, 1,
                  {{0, 0, Owner::Player, 0, SectorKind::HQ},
                   defender,
                   {2, 0, Owner::Neutral, 90},
                   {3, 0, Owner::Red, 2}});
}

}  // namespace

class Combat : public BattleTest {};

// Strength is troops times the terrain and wall multiplier. A winner moves in with the surplus, at
// least 1. A defence that holds keeps what is left divided by its multiplier: 40 against 42 leaves
// 2 / 2.1, about 0.95.
TEST_F(Combat, AttackMustBeatTheDefenceStrictly) {
    const struct {
        int sent, walls;
        Owner owner;
        float troops;
        int wallsAfter;
    } table[] = {
        {30, 0, Owner::Neutral, 0, 0},         // 30 against 20 on hills (x1.5): a tie holds with nothing left
        {31, 0, Owner::Player, 1, 0},          // max(1, 31 - 30)
        {40, 2, Owner::Neutral, 2 / 2.1f, 2},  // walls make it 20 x 2.1 = 42
        {43, 2, Owner::Player, 1, 1},          // a fallen sector loses one wall level
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.sent);
        Play(Line({0, 0, Owner::Neutral, 20, SectorKind::Normal, Terrain::Hills}));
        At(1).FortLevel = row.walls;
        At(1).BuildTimer = 4;
        // A full send leaves one troop behind, so the extra 1 makes the march exactly row.sent
        // strong.
        At(0).Troops = row.sent + 1.0f;
        game.SendTroops(At(0), At(1), 1, Owner::Player);
        RunUntilArrived();
        EXPECT_EQ(At(1).Owner, row.owner);
        EXPECT_NEAR(At(1).Troops, row.troops, 1e-4);
        EXPECT_EQ(At(1).FortLevel, row.wallsAfter);
        if (row.owner == Owner::Player) {
            EXPECT_EQ(At(1).BuildTimer, 0) << "a wall under construction is lost";
            EXPECT_TRUE(Reported({Outcome::Kind::Captured, &At(1), Owner::Player, Owner::Neutral}));
            EXPECT_EQ(game.LevelPoints, 10);
        } else {
            EXPECT_TRUE(Reported({Outcome::Kind::Held, &At(1), Owner::Player, Owner::Neutral}));
            EXPECT_EQ(game.LevelPoints, 0);
        }
    }
}

TEST_F(Combat, CapturedLairBecomesHillsAndPaysTheWarlordReward) {
    Play(Line({0, 0, Owner::Boss, 10, SectorKind::BossLair, Terrain::Grass}));
    At(0).Troops = 31;
    float goldBefore = game.Gold();
    game.SendTroops(At(0), At(1), 1, Owner::Player);
    RunUntilArrived();
    EXPECT_EQ(At(1).Owner, Owner::Player);
    EXPECT_EQ(At(1).Kind, SectorKind::Normal);
    EXPECT_EQ(At(1).Terrain, Terrain::Hills);
    // The reward is 150 gold; the rest of the window allows for income during the march.
    EXPECT_GT(game.Gold() - goldBefore, 150);
    EXPECT_LT(game.Gold() - goldBefore, 152);
    EXPECT_EQ(game.LevelPoints, 20 + 250 + 20);
    int shards = 0, items = 0;
    // One hero shard and one banner or relic are given; summing the arrays keeps the test
    // independent of which ones are drawn.
    for (int n : save.heroShards) shards += n;
    for (int n : save.banners) items += n;
    for (int n : save.relics) items += n;
    EXPECT_EQ(shards, 1);
    EXPECT_EQ(items, 1);
    ASSERT_FALSE(view.Toasts.empty());
    const auto& toast = view.Toasts.front();
    // rfind from position 0 can match only at the start, so this tests a prefix.
    EXPECT_EQ(toast.text.rfind("Warlord defeated! ", 0), 0u);
    EXPECT_NE(toast.text.find(" shard + "), std::string::npos);
    EXPECT_EQ(toast.text.back(), '!');
    EXPECT_EQ(toast.color, engine::Palette::Boss);
}

TEST_F(Combat, HeldDefencePaysTheDefenderFivePoints) {
    Play(Island(3, 1,
                {{0, 0, Owner::Player, 20, SectorKind::HQ}, {1, 0, Owner::Red, 11}, {2, 0, Owner::Red, 2}}));
    // Red's 10 fail against 20, and the player's points come from the defence alone, as no player
    // march is under way.
    game.SendTroops(At(1), At(0), 1, Owner::Red);
    RunUntilArrived();
    EXPECT_EQ(At(0).Owner, Owner::Player);
    EXPECT_EQ(game.LevelPoints, 5);
    EXPECT_TRUE(
        Reported({Outcome::Kind::PointsEarned, &At(0), Owner::Player, Owner::Neutral, Owner::Player, 5}));
    EXPECT_TRUE(Reported({Outcome::Kind::Held, &At(0), Owner::Red, Owner::Player}));
    EXPECT_EQ(view.Reported(Outcome::Kind::Attacked), 2) << "one on sending, one on arrival";
}

TEST_F(Combat, ReinforcementsMayPassTheCapAndProductionLeavesThemThere) {
    Play(Island(
        3, 1, {{0, 0, Owner::Player, 31, SectorKind::HQ}, {1, 0, Owner::Player, 50}, {2, 0, Owner::Red, 2}}));
    // 30 join 50. An exact 80 also shows that sector 1 did not grow during the march, so 50 is
    // already at or above its cap.
    game.SendTroops(At(0), At(1), 1, Owner::Player);
    RunUntilArrived();
    EXPECT_FLOAT_EQ(At(1).Troops, 80);
    Run(2);
    EXPECT_FLOAT_EQ(At(1).Troops, 80);
}

TEST_F(Combat, LosingTheCastleIsToldAndClearsTheSelection) {
    Play(Island(
        3, 1, {{0, 0, Owner::Player, 2, SectorKind::HQ}, {1, 0, Owner::Red, 40}, {2, 0, Owner::Player, 2}}));
    ASSERT_EQ(game.Selected, &At(0));
    game.SendTroops(At(1), At(0), 1, Owner::Red);
    RunUntilArrived();
    EXPECT_EQ(At(0).Owner, Owner::Red);
    EXPECT_EQ(game.Selected, nullptr);
    EXPECT_TRUE(Toasted("Your castle fell! Hold the line!"));
    EXPECT_TRUE(Reported({Outcome::Kind::Captured, &At(0), Owner::Red, Owner::Player}));
    EXPECT_EQ(game.State, GameState::Playing) << "the player still owns a sector";
}

}  // namespace battle_test

namespace battle_test {

TEST_F(Combat, CapturingACoreIsCountedAndTold) {
    Play(Line({0, 0, Owner::Neutral, 10, SectorKind::Core, Terrain::Grass}));
    At(0).Troops = 14;  // 13 x 1.0 against 10 x 1.2
    game.SendTroops(At(0), At(1), 1, Owner::Player);
    RunUntilArrived();
    ASSERT_EQ(At(1).Owner, Owner::Player);
    EXPECT_EQ(At(1).Kind, SectorKind::Core) << "a Core stays a Core";
    EXPECT_EQ(game.LevelPoints, 10 + 80);
    EXPECT_EQ(save.coreSectorsHeld, 1);
    // An assertion, because back() on an empty vector is undefined.
    ASSERT_TRUE(Toasted("Core Sector captured! Taxes flow to you"));
    EXPECT_EQ(view.Toasts.back().color, engine::Palette::GoldDeep);
}

TEST_F(Combat, ASendOnAnotherSidesLandIsAnAttackAndOnlyThePlayersOtherSendsAreReported) {
    Play(Island(4, 1,
                {{0, 0, Owner::Player, 40, SectorKind::HQ},
                 {1, 0, Owner::Red, 40},
                 {2, 0, Owner::Neutral, 90},
                 {3, 0, Owner::Red, 2}}));
    // No Update runs between these sends, so the list holds what sending itself reports and
    // nothing from arrivals; comparing the whole vector also fixes the order.
    game.SendTroops(At(1), At(0), 0.1f, Owner::Red);
    game.SendTroops(At(0), At(1), 0.1f, Owner::Player);
    game.SendTroops(At(1), At(2), 0.1f, Owner::Red);  // a bot's send to neutral land
    // Sector 2 is not next to the castle: SendTroops does not check that, unlike a tap or a drop.
    game.SendTroops(At(0), At(2), 0.1f, Owner::Player);
    game.SendTroops(At(1), At(3), 0.1f, Owner::Red);  // a reinforcement of a bot's own
    EXPECT_EQ(view.Outcomes,
              (std::vector<Outcome>{{Outcome::Kind::Attacked, &At(0), Owner::Red, Owner::Player},
                                    {Outcome::Kind::Attacked, &At(1), Owner::Player, Owner::Red},
                                    {Outcome::Kind::Sent, &At(2), Owner::Player}}));
}

TEST_F(Combat, SidesAreNamedForThePlayer) {
    Play(Line({0, 0, Owner::Neutral, 10}));
    // SideName calls the player You, as a subject, while FactionName gives the possessive Your.
    EXPECT_EQ(game.SideName(Owner::Player), "You");
    EXPECT_EQ(game.SideName(Owner::Red), "Crimson Legion");
    const std::pair<Owner, const char*> table[] = {
        {Owner::Player, "Your"},         {Owner::Red, "Crimson Legion"}, {Owner::Orange, "Sunfire Clan"},
        {Owner::Purple, "Violet Order"}, {Owner::Boss, "Warlord"},       {Owner::Neutral, "Neutral"}};
    for (auto [owner, name] : table) EXPECT_EQ(GameController::FactionName(owner), name);
}

}  // namespace battle_test
