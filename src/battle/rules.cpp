/*
 * Turns a level number and, for a campaign, the saved progress into the figures one battle runs
 * on. Both ways of building start from the defaults of Rules and go through ApplyLevel, which sets
 * the enemy's side. The campaign way then fills in the player's side from capped bonuses, while
 * the online way leaves it at the defaults.
 */
#include "battle/rules.h"

#include <algorithm>

#include "engine/rounding.h"
#include "progression/campaign_pay.h"
#include "progression/save_data.h"

namespace battle {

using progression::Effect;

// Levels up to 4 count in full, with 1 as the least; later ones add a half each, so level 5 gives
// 4.5 and level 12 reaches the cap of 8.
float Rules::DifficultyFor(int level) {
    if (level < 5) return static_cast<float>(std::max(1, level));
    return std::min(MaxDifficulty, 4 + (level - 4) * 0.5f);
}

void Rules::ApplyLevel(Rules& r, int level, float assist) {
    float d = DifficultyFor(level);
    r.Difficulty = d;
    float a = std::clamp(assist, 0.0f, 0.4f);
    r.Assist = a;
    float pace = (level <= 4 ? 0.9f : 0.6f) * (1 - 0.5f * a);
    r.BotSlowdown = 1 - pace;
    r.EnemyStrength = (level <= 4 ? 1.0f : 0.75f) * (1 - a);
    // Scales the default in place, so a Rules must pass through here just once: at level 5 without
    // assist, 150 * 0.6 = 90.
    r.EnemyMarchSpeed *= pace;
    r.EnemyAttackMult = 1 + 0.02f * (d - 1);
    r.EnemyProductionMult = (1 + 0.06f * (d - 1)) * r.EnemyStrength;
    r.AiThinkInterval = std::max(1.2f, 2.6f - 0.12f * d) / pace;
}

Rules Rules::ForMultiplayer(int level, int humanMask) {
    Rules r;
    r.Level = level;
    r.HumanMask = humanMask;
    ApplyLevel(r, level, 0);
    return r;
}

Rules Rules::For(int level, const progression::SaveData& save) {
    return For(level, save, [&](Effect e) { return save.Bonus(e); });
}

Rules Rules::For(int level, const progression::SaveData& save, const std::function<float(Effect)>& summed) {
    // Each cap bounds the summed bonus of one effect from above only.
    auto bonus = [&](Effect e, float cap) { return std::min(cap, summed(e)); };
    Rules r;
    r.Level = level;
    r.PlayerProductionMult = (1 + 0.12f * save.speedLevel) * (1 + bonus(Effect::Production, 1));
    // Each loss in a row adds 0.1, and the clamp in ApplyLevel stops the easing at four.
    ApplyLevel(r, level, 0.1f * save.lossStreak);
    r.BuilderSlots = save.builderSlots;
    r.PlayerMarchSpeed = 170 * (1 + bonus(Effect::MarchSpeed, 1.5f));
    r.PlayerDefenseBonus = bonus(Effect::Defense, 1);
    r.PlayerAttackMult = 1 + bonus(Effect::Attack, 1);
    r.GoldMult = 1 + bonus(Effect::Gold, 1.5f);
    r.WallCostMult = 1 - bonus(Effect::WallCost, 0.6f);
    r.WallBuildMult = 1 + bonus(Effect::WallSpeed, 2);
    r.PointsMult = 1 + bonus(Effect::Points, progression::CampaignPay::PointsBonusCap);
    r.AdRewardMult = 1 + bonus(Effect::AdReward, progression::CampaignPay::AdRewardBonusCap);
    r.StartGold = 80 + engine::RoundToInt(bonus(Effect::StartGold, 400));
    r.StartTroops = engine::RoundToInt(bonus(Effect::StartTroops, 60));
    r.PlayerCapBonus = engine::RoundToInt(bonus(Effect::TroopCap, 60));
    return r;
}

}  // namespace battle
