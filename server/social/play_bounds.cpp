#include "server/social/play_bounds.h"

#include <algorithm>
#include <limits>

#include "engine/rounding.h"
#include "progression/campaign_pay.h"

namespace server {
namespace {

using Pay = progression::CampaignPay;

// Battles and Rally Calls under way when the stored save was taken, or in flight with it.
constexpr std::int64_t kSlack = 2;
// Defences, recaptures and a long battle's back and forth, on top of one capture of every sector.
constexpr std::int64_t kPointsMargin = 2;

std::int64_t Times(std::int64_t a, std::int64_t b) {
    std::int64_t product = 0;
    return __builtin_mul_overflow(a, b, &product) ? std::numeric_limits<std::int64_t>::max() : product;
}

std::int64_t Plus(std::int64_t a, std::int64_t b) {
    std::int64_t sum = 0;
    return __builtin_add_overflow(a, b, &sum) ? std::numeric_limits<std::int64_t>::max() : sum;
}

constexpr std::int64_t MostPointsMult() { return 1 + static_cast<std::int64_t>(Pay::PointsBonusCap); }

// Every sector taken once from another side as if each were a castle, the Warlord and the victory bonus.
std::int64_t MostBattlePoints(std::int64_t level) {
    std::int64_t perLevel = Pay::VictoryPointsPerLevel + Pay::LairPointsPerLevel;
    std::int64_t fixed = Pay::VictoryPoints + Pay::LairPoints +
                         Pay::IslandMaxSectors * (Pay::CapturePoints + Pay::CastleCapturePoints);
    return Times(MostPointsMult() * kPointsMargin, Plus(Times(perLevel, level), fixed));
}

std::int64_t MostRallyPoints() {
    int rally = engine::RoundToInt(Pay::RallyPoints * (1 + Pay::AdRewardBonusCap));
    return MostPointsMult() * rally;
}

// The fewest points a Warlord pays: the lair is first on the island at its level.
constexpr std::int64_t LeastWarlordPoints() {
    return Pay::CapturePoints + Pay::LairPoints + Pay::LairPointsPerLevel * Pay::LairFromLevel;
}

}  // namespace

PlayBounds MostPlay(std::int64_t seconds, std::int64_t toLevel, std::int64_t levelsGained, std::int64_t earned) {
    seconds = std::max<std::int64_t>(0, seconds);
    std::int64_t battles = kSlack + seconds / Pay::ShortestBattleSeconds;
    std::int64_t rallies = kSlack + seconds / Pay::ShortestRallySeconds;
    PlayBounds most;
    most.levels = battles;
    most.points = Plus(Times(battles, MostBattlePoints(toLevel)), Times(rallies, MostRallyPoints()));
    // One lair per island, and each Warlord or Rally Call pays points, so the claimed points bound them too.
    std::int64_t warlords = std::min(battles, earned / LeastWarlordPoints());
    std::int64_t rallyCalls = std::min(rallies, earned / Pay::RallyPoints);
    std::int64_t victories = std::max<std::int64_t>(0, levelsGained);
    // A victory drops an item and a shard, a Warlord one of each, a Rally Call at most one of each.
    most.shards = victories + warlords + rallyCalls;
    most.items = victories + warlords + rallyCalls;
    return most;
}

}  // namespace server
