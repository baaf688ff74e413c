// Battle points, loot drops and the Rally Call boost.
#include "battle/game_controller.h"
#include "engine/rounding.h"
#include "progression/campaign_pay.h"
#include "progression/market_assets.h"
#include "progression/shop.h"

namespace battle {

using Pay = progression::CampaignPay;

// Does nothing in multiplayer. Otherwise p is scaled and rounded once, so the level total, the
// save and the report carry the same number: with PointsMult 1.5, 10 becomes 15.
void GameController::AddPoints(int p, const Sector& where) {
    if (Multiplayer) return;
    int q = engine::RoundToInt(Rules.PointsMult * p);
    LevelPoints += q;
    Save.AddPoints(q);
    Report(Outcome::Kind::PointsEarned, &where, Me, Owner::Neutral, q);
}

std::string GameController::DropShard() {
    // The upper bound is excluded, and the index doubles as the Hero value, so heroShards must
    // keep that enum's order.
    int hero = random.Range(0, static_cast<int>(Save.heroShards.size()));
    Save.heroShards[hero] += 1;
    return progression::Shop::HeroName(static_cast<progression::Hero>(hero));
}

std::string GameController::DropItem(const progression::Odds& odds) {
    const progression::ItemDef& item = progression::Items::Roll(odds, random);
    progression::MarketAssets::Add(Save, item.Id);
    return std::string(progression::Items::RarityName(item.Rarity)) + " " + item.Name;
}

void GameController::ApplyRallyCall() {
    if (Multiplayer) return;
    Sector* target = Selected;
    // Without a selection the main bonus goes to the player's castle, else to the player's first
    // sector in map order; with neither, the call ends with no reward.
    if (!target) {
        for (Sector& s : Map.Sectors) {
            if (s.Owner == Owner::Player && s.Kind == SectorKind::HQ) {
                target = &s;
                break;
            }
        }
    }
    if (!target) {
        for (Sector& s : Map.Sectors) {
            if (s.Owner == Owner::Player) {
                target = &s;
                break;
            }
        }
    }
    if (!target) return;

    float m = Rules.AdRewardMult;
    // With m = 2 at level 4: a = 2 * 42 = 84, b = 6, g = 100.
    int a = engine::RoundToInt(m * (3 * Save.level + 30));
    int b = engine::RoundToInt(3 * m);
    int g = engine::RoundToInt(50 * m);
    // Added before the loop, so a player-owned target gets both amounts, 84 + 6, before its
    // refresh.
    target->Troops += a;
    for (Sector& s : Map.Sectors) {
        if (s.Owner != Owner::Player) continue;
        s.Troops += b;  // caps do not limit the boost
        view.RefreshSector(s);
    }
    gold[Index(Owner::Player)] += g;
    AddPoints(engine::RoundToInt(Pay::RallyPoints * m), *target);
    Report(Outcome::Kind::Rallied, target, Owner::Player, Owner::Neutral, a);

    std::string message = "Rally Call! +" + std::to_string(a) + " troops, +" + std::to_string(b) +
                          " in every sector, +" + std::to_string(g) + " gold";
    // The two rolls are separate, so one call may bring both drops, one or neither.
    if (random.Value() < Pay::RallyShardChance) message += ", " + DropShard() + " shard";
    if (random.Value() < Pay::RallyItemChance) message += ", " + DropItem(progression::Items::VictoryOdds);
    Toast(message, engine::Palette::GoldDeep);
    // Comes last so that the points and drops are in what is saved.
    Save.Save();
}

}  // namespace battle
