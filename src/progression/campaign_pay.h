#pragma once
// What a campaign battle can pay. The battle code pays by these figures and the server bounds what an
// uploaded save may claim by the same ones, so a change to the rewards moves both.

namespace progression {

struct CampaignPay {
    // Points before the points multiplier.
    static constexpr int DefendPoints = 5;
    static constexpr int NeutralCapturePoints = 10;
    static constexpr int CapturePoints = 20;
    static constexpr int CastleCapturePoints = 100;  // on top of the capture
    static constexpr int CoreCapturePoints = 80;     // on top of the capture
    static constexpr int LairPoints = 250;           // on top of the capture, plus per level:
    static constexpr int LairPointsPerLevel = 20;
    static constexpr int VictoryPoints = 100;  // plus per level:
    static constexpr int VictoryPointsPerLevel = 50;
    static constexpr int RallyPoints = 15;  // times the advert multiplier

    // The summed bonuses the multipliers take at most: points x (1 + 1), Rally Call x (1 + 1.5).
    static constexpr float PointsBonusCap = 1;
    static constexpr float AdRewardBonusCap = 1.5f;

    // Loot: a victory drops one item, and one shard from this save level on; the Warlord, whose lair
    // stands on the island from this level on, drops one shard and one item; a Rally Call may drop one
    // of each.
    static constexpr int VictoryShardFromLevel = 2;
    static constexpr int LairFromLevel = 2;
    static constexpr float RallyShardChance = 0.25f;
    static constexpr float RallyItemChance = 0.15f;

    // An island holds at most this many sectors.
    static constexpr int IslandMaxSectors = 40;
    // No battle is won faster: the enemy castles stand several sectors of 139 units away from the
    // player's, marches cover at most 425 units a second, and a castle holds 21 troops or more.
    static constexpr int ShortestBattleSeconds = 5;
    // No two Rally Calls come closer: each needs a rewarded advert watched to its end, or the free
    // allowance, which waits minutes between uses.
    static constexpr int ShortestRallySeconds = 5;
};

}  // namespace progression
