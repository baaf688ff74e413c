#pragma once
#include <functional>

#include "battle/owner.h"
#include "progression/items.h"

namespace progression {
class SaveData;
}

namespace battle {

// The tuning of one battle, from the level, the saved progress and (online) the human sides.
struct Rules {
    static constexpr float MaxDifficulty = 8;

    int Level = 1;
    float PlayerProductionMult = 1;
    float EnemyProductionMult = 1;
    float PlayerAttackMult = 1;
    float PlayerDefenseBonus = 0;
    float PlayerMarchSpeed = 170;
    float EnemyMarchSpeed = 150;
    float GoldMult = 1;
    int BuilderSlots = 1;
    float AiThinkInterval = 2.5f;
    float BotSlowdown = 0;
    float Difficulty = 1;
    float EnemyAttackMult = 1;
    float EnemyStrength = 1;
    float Assist = 0;
    float WallCostMult = 1;
    float WallBuildMult = 1;
    float PointsMult = 1;
    float AdRewardMult = 1;
    int StartGold = 80;
    int StartTroops = 0;
    int PlayerCapBonus = 0;
    int HumanMask = 2;

    bool IsHuman(Owner owner) const { return (HumanMask >> Index(owner)) & 1; }

    static float DifficultyFor(int level);
    // Campaign rules: the level eased by the loss streak, plus the bonuses of heroes and items.
    static Rules For(int level, const progression::SaveData& save);
    // The same from given summed bonuses, before their caps.
    static Rules For(int level, const progression::SaveData& save,
                     const std::function<float(progression::Effect)>& bonus);
    // Online rules: the level alone; saved progress does not count, so every seat plays alike.
    static Rules ForMultiplayer(int level, int humanMask);

  private:
    static void ApplyLevel(Rules& rules, int level, float assist);
};

}  // namespace battle
