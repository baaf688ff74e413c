/*
 * Checks the figures a battle is played with. The Rules tests build a rule set from a level and a
 * SaveData, one of them with its own bonus function, and compare it with fixed numbers. The Sector
 * tests pass Rules objects to sectors built by Make and check growth, troop cap, defence and
 * title. A sector takes the rules as an argument, so a test can vary either one alone.
 */
#include <gtest/gtest.h>

#include <iterator>
#include <map>

#include "battle/rules.h"
#include "battle/sector.h"
#include "progression/save_data.h"

using namespace battle;
using progression::Effect;

struct LevelFigures {
    int level;
    float difficulty, enemyMarchSpeed, enemyAttack, enemyProduction, thinkInterval, slowdown;
};

TEST(Rules, LevelWorkedValuesWithoutAssist) {
    // The rows fit straight lines in the difficulty d: attack 1 + 0.02(d - 1), production 1 +
    // 0.06(d - 1), think interval 2.6 - 0.12d. From level 5 production is also scaled by 0.75 and
    // the pace is 0.6 instead of 0.9. At level 5, d is 4.5: production 1.21 x 0.75 = 0.9075, march
    // speed 150 x 0.6 = 90, interval 2.06 / 0.6 = 3.433.
    const LevelFigures table[] = {
        {1, 1, 135, 1.0f, 1.0f, 2.756f, 0.1f},       {4, 4, 135, 1.06f, 1.18f, 2.356f, 0.1f},
        {5, 4.5f, 90, 1.07f, 0.9075f, 3.433f, 0.4f}, {12, 8, 90, 1.14f, 1.065f, 2.733f, 0.4f},
        {30, 8, 90, 1.14f, 1.065f, 2.733f, 0.4f},
    };
    progression::SaveData save;
    for (const auto& f : table) {
        SCOPED_TRACE(f.level);
        Rules r = Rules::For(f.level, save);
        EXPECT_EQ(r.Level, f.level);
        EXPECT_FLOAT_EQ(r.Difficulty, f.difficulty);
        EXPECT_NEAR(r.EnemyMarchSpeed, f.enemyMarchSpeed, 1e-3);
        EXPECT_NEAR(r.EnemyAttackMult, f.enemyAttack, 1e-5);
        EXPECT_NEAR(r.EnemyProductionMult, f.enemyProduction, 1e-5);
        EXPECT_NEAR(r.AiThinkInterval, f.thinkInterval, 1e-3);
        EXPECT_NEAR(r.BotSlowdown, f.slowdown, 1e-5);
        EXPECT_FLOAT_EQ(r.Assist, 0);
        EXPECT_EQ(r.HumanMask, 2);
    }
}

TEST(Rules, DifficultyClimbsByHalvesFromLevelFive) {
    // Up to level 4 the difficulty is the level itself, but at least 1. After that it is 4 +
    // (level - 4) / 2 with a ceiling of 8, which level 12 just reaches.
    const std::pair<int, float> table[] = {{-3, 1}, {0, 1},    {1, 1}, {2, 2},  {3, 3},
                                           {4, 4},  {5, 4.5f}, {6, 5}, {12, 8}, {40, 8}};
    for (auto [level, d] : table) EXPECT_FLOAT_EQ(Rules::DifficultyFor(level), d) << level;
}

TEST(Rules, LossStreakEasesTheBattleUpToFourLosses) {
    progression::SaveData save;
    save.lossStreak = 2;
    Rules r = Rules::For(5, save);
    EXPECT_FLOAT_EQ(r.Assist, 0.2f);
    // Level 5 has a pace of 0.6, and an assist of 0.2 takes a tenth off it, leaving 0.54. March
    // speed is multiplied by the pace (81) and the think interval divided by it (about 3.81).
    // Strength loses the whole assist, 0.75 x 0.8 = 0.6, and production follows strength.
    float pace = 0.6f * 0.9f;
    EXPECT_NEAR(r.BotSlowdown, 1 - pace, 1e-6);
    EXPECT_NEAR(r.EnemyStrength, 0.75f * 0.8f, 1e-6);
    EXPECT_NEAR(r.EnemyMarchSpeed, 150 * pace, 1e-4);
    EXPECT_NEAR(r.EnemyProductionMult, 1.21f * 0.6f, 1e-5);
    EXPECT_NEAR(r.AiThinkInterval, 2.06f / pace, 1e-4);

    save.lossStreak = 5;  // an unsanitised record still eases by 0.4 at most
    EXPECT_FLOAT_EQ(Rules::For(1, save).Assist, 0.4f);
}

TEST(Rules, BonusesAreCappedFromAboveAndRoundedHalfToEven) {
    progression::SaveData save;
    save.speedLevel = 3;
    save.builderSlots = 2;
    std::map<Effect, float> bonus = {
        {Effect::Production, 1.4f}, {Effect::MarchSpeed, 2.0f},   {Effect::Defense, 0.3f},
        {Effect::Attack, 0.25f},    {Effect::Gold, 2.0f},         {Effect::WallCost, 0.7f},
        {Effect::WallSpeed, 1.0f},  {Effect::Points, 0.3f},       {Effect::AdReward, 1.6f},
        {Effect::StartGold, 60.5f}, {Effect::StartTroops, 62.5f}, {Effect::TroopCap, 14.5f},
    };
    // The map's operator[] inserts a zero for an effect the table leaves out, so the lambda can
    // answer for any effect. That is why the map is captured by reference and is not const.
    Rules r = Rules::For(1, save, [&](Effect e) { return bonus[e]; });
    // The production bonus of 1.4 is cut to 1 before 1 is added, hence the factor of 2; march
    // speed's 2.0 is cut to 1.5.
    EXPECT_NEAR(r.PlayerProductionMult, 1.36f * 2, 1e-5);
    EXPECT_FLOAT_EQ(r.PlayerMarchSpeed, 170 * 2.5f);
    EXPECT_FLOAT_EQ(r.PlayerDefenseBonus, 0.3f);
    EXPECT_FLOAT_EQ(r.PlayerAttackMult, 1.25f);
    EXPECT_FLOAT_EQ(r.GoldMult, 2.5f);
    EXPECT_NEAR(r.WallCostMult, 0.4f, 1e-6);
    EXPECT_FLOAT_EQ(r.WallBuildMult, 2);
    EXPECT_FLOAT_EQ(r.PointsMult, 1.3f);
    EXPECT_FLOAT_EQ(r.AdRewardMult, 2.5f);
    // 60.5 rounds to the even 60 and is added to the basic 80. Rounding alone would turn 62.5
    // troops into 62, so the 60 on the next line shows a cap at work.
    EXPECT_EQ(r.StartGold, 140);
    EXPECT_EQ(r.StartTroops, 60);
    EXPECT_EQ(r.PlayerCapBonus, 14);
    EXPECT_EQ(r.BuilderSlots, 2);

    // Negative sums pass through: the caps are upper bounds only.
    Rules low = Rules::For(1, save, [](Effect e) { return e == Effect::Gold ? -0.5f : 0.0f; });
    EXPECT_FLOAT_EQ(low.GoldMult, 0.5f);
}

TEST(Rules, CampaignRulesReadTheSavedHeroes) {
    progression::SaveData save;
    save.UnlockHero(progression::Hero::Nyx);
    save.UnlockHero(progression::Hero::Odo);
    // Without a bonus function the bonuses come from the unlocked heroes: together these two add
    // 0.3 to the points factor and 100 to the basic 80 gold.
    Rules r = Rules::For(1, save);
    EXPECT_FLOAT_EQ(r.PointsMult, 1.3f);
    EXPECT_EQ(r.StartGold, 180);
}

TEST(Rules, MultiplayerIgnoresTheSave) {
    Rules r = Rules::ForMultiplayer(5, 0b1110);
    EXPECT_EQ(r.HumanMask, 0b1110);
    EXPECT_TRUE(r.IsHuman(Owner::Player));
    EXPECT_TRUE(r.IsHuman(Owner::Orange));
    EXPECT_FALSE(r.IsHuman(Owner::Purple));
    EXPECT_FLOAT_EQ(r.PlayerMarchSpeed, 170);
    EXPECT_EQ(r.StartGold, 80);
    EXPECT_FLOAT_EQ(r.Difficulty, 4.5f);
    EXPECT_FLOAT_EQ(r.EnemyMarchSpeed, 90);
}

namespace {

Sector Make(Terrain terrain, SectorKind kind = SectorKind::Normal, Owner owner = Owner::Neutral,
            int walls = 0) {
    Sector s;
    s.Terrain = terrain;
    s.Kind = kind;
    s.Owner = owner;
    s.FortLevel = walls;
    return s;
}

}  // namespace

TEST(Sector, CombatFiguresFollowLandKindWallsAndOwner) {
    Rules r;
    r.Difficulty = 8;
    r.EnemyStrength = 0.75f;
    r.PlayerDefenseBonus = 0.3f;
    r.PlayerCapBonus = 7;
    r.PlayerProductionMult = 2;
    r.EnemyProductionMult = 0.5f;

    Sector lair = Make(Terrain::Hills, SectorKind::BossLair, Owner::Boss);
    EXPECT_FLOAT_EQ(lair.ProductionPerSecond(r), 0.75f);
    EXPECT_FLOAT_EQ(lair.Cap(r), 999);
    EXPECT_FLOAT_EQ(lair.DefenseMultiplier(r), 2.0f);

    Sector castle = Make(Terrain::Hills, SectorKind::HQ, Owner::Player, 2);
    EXPECT_FLOAT_EQ(castle.DefenseMultiplier(r), 2.8f);
    // A headquarters holds 80, the player's cap bonus adds 7 and the two wall levels add 40.
    EXPECT_FLOAT_EQ(castle.Cap(r), 80 + 7 + 40);
    EXPECT_FLOAT_EQ(castle.ProductionPerSecond(r), 2.8f);

    Sector meadow = Make(Terrain::Meadow);
    EXPECT_FLOAT_EQ(meadow.ProductionPerSecond(r), 0);
    meadow.Owner = Owner::Red;
    EXPECT_FLOAT_EQ(meadow.ProductionPerSecond(r), 0.3f);
    EXPECT_FLOAT_EQ(meadow.Cap(r), 50);

    Sector takenLair = Make(Terrain::Meadow, SectorKind::BossLair, Owner::Player);
    // A lair that has changed hands grows as its land does, times the new owner's multiplier:
    // meadow 0.6 x 2 here, grass 0.45 x 0.5 for Red below.
    EXPECT_FLOAT_EQ(takenLair.ProductionPerSecond(r), 1.2f);
    Sector botLair = Make(Terrain::Grass, SectorKind::BossLair, Owner::Red);
    EXPECT_FLOAT_EQ(botLair.ProductionPerSecond(r), 0.45f * 0.5f);
    EXPECT_FLOAT_EQ(botLair.Cap(r), 999) << "no cap bonus for a bot";

    Sector dunes = Make(Terrain::Sand, SectorKind::Core, Owner::Red);
    EXPECT_FLOAT_EQ(dunes.DefenseMultiplier(r), 1.1f);
    EXPECT_FLOAT_EQ(dunes.ProductionPerSecond(r), 0.5f);
}

// What the land alone gives a plain sector without walls: the defender's multiplier and, once owned, its
// growth. Every terrain is here, so a changed figure fails.
TEST(Sector, EachTerrainHasItsDefenceAndGrowth) {
    const struct {
        Terrain terrain;
        float defence, growth;
    } table[] = {
        {Terrain::Grass, 1.0f, 0.45f}, {Terrain::Meadow, 1.0f, 0.6f}, {Terrain::Forest, 1.25f, 0.45f},
        {Terrain::Hills, 1.5f, 0.45f}, {Terrain::Sand, 0.9f, 0.45f},
    };
    // The count is taken from Sand, so Sand has to stay the last enumerator for this check to
    // cover the list.
    static_assert(std::size(table) == static_cast<size_t>(Terrain::Sand) + 1, "every terrain has a row");
    const Rules rules;
    for (const auto& row : table) {
        SCOPED_TRACE(static_cast<int>(row.terrain));
        const Sector neutral = Make(row.terrain);
        EXPECT_FLOAT_EQ(neutral.DefenseMultiplier(rules), row.defence);
        EXPECT_FLOAT_EQ(neutral.ProductionPerSecond(rules), 0) << "neutral land does not grow";
        EXPECT_FLOAT_EQ(Make(row.terrain, SectorKind::Normal, Owner::Red).ProductionPerSecond(rules), row.growth);
    }
}

TEST(Sector, TitleNamesTheKindOrElseTheLand) {
    EXPECT_EQ(Make(Terrain::Sand).Title(), "Dunes");
    EXPECT_EQ(Make(Terrain::Grass).Title(), "Grassland");
    EXPECT_EQ(Make(Terrain::Forest, SectorKind::HQ).Title(), "Headquarters");
    EXPECT_EQ(Make(Terrain::Hills, SectorKind::Core).Title(), "Core Sector");
    EXPECT_EQ(Make(Terrain::Sand, SectorKind::BossLair).Title(), "Boss Lair");
}
