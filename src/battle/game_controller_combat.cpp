// Fights on arrival, captures, and the end of a campaign level.
#include <algorithm>

#include "battle/game_controller.h"
#include "engine/rounding.h"
#include "progression/campaign_pay.h"

namespace battle {

using Pay = progression::CampaignPay;

// Settles an arriving march as reinforcement, capture or failed attack. Ownership is read on
// arrival, so troops sent at an enemy sector join its garrison if their side has taken it
// meanwhile.
void GameController::Resolve(const March& m) {
    Sector& t = *m.To;
    if (t.Owner == m.Owner) {
        t.Troops += m.Troops;  // reinforcements are not limited by the cap
        view.RefreshSector(t);
        return;
    }
    Report(Outcome::Kind::Attacked, &t, m.Owner, t.Owner);
    float attack = m.Troops * AttackMult(m.Owner);
    float defence = t.DefenseMultiplier(Rules) * t.Troops;
    if (attack > defence) {
        // Kept before the sector is overwritten, as OnCaptured pays and toasts by the old owner
        // and kind.
        Owner previousOwner = t.Owner;
        SectorKind previousKind = t.Kind;
        t.Owner = m.Owner;
        t.BuildTimer = 0;  // a wall under construction is lost with the sector
        // The surplus strength is turned back into troops: 30 troops at a multiplier of 1.5
        // against a defence of 30 leave (45 - 30) / 1.5 = 10. A narrow win still leaves one troop.
        t.Troops = std::max(1.0f, (attack - defence) / AttackMult(t.Owner));
        if (t.FortLevel > 0) t.FortLevel -= 1;
        // The lair becomes an ordinary sector, so taking it again from here pays no lair reward.
        if (t.Kind == SectorKind::BossLair) {
            t.Kind = SectorKind::Normal;
            t.Terrain = Terrain::Hills;
        }
        view.RefreshSector(t);
        OnCaptured(t, previousOwner, previousKind, m.Owner);
        return;
    }
    // An exact tie leaves the defender in place with nothing left.
    t.Troops = std::max(0.0f, (defence - attack) / t.DefenseMultiplier(Rules));
    view.RefreshSector(t);
    if (t.Owner == Me) AddPoints(Pay::DefendPoints, t);
    Report(Outcome::Kind::Held, &t, m.Owner, t.Owner);
}

// Resolve calls this after a fight and ApplySectors after a snapshot changes an owner. Both update
// the sector first, so its former owner and kind must come in as arguments.
void GameController::OnCaptured(Sector& t, Owner previousOwner, SectorKind previousKind, Owner by) {
    Report(Outcome::Kind::Captured, &t, by, previousOwner);
    // Online, the gold goes to whichever human side made the capture; the campaign pays it further
    // down, together with the loot.
    if (previousKind == SectorKind::BossLair && Multiplayer && Rules.IsHuman(by)) gold[Index(by)] += 150;
    if (by == Me) {
        // Points add up: an enemy castle pays the capture points and the castle points on top.
        int points = previousOwner == Owner::Neutral ? Pay::NeutralCapturePoints : Pay::CapturePoints;
        if (previousKind == SectorKind::HQ) points += Pay::CastleCapturePoints;
        if (previousKind == SectorKind::Core) {
            points += Pay::CoreCapturePoints;
            if (!Multiplayer) Save.coreSectorsHeld += 1;
            Toast("Core Sector captured! Taxes flow to you", engine::Palette::GoldDeep);
        }
        if (previousKind == SectorKind::BossLair) {
            if (Multiplayer) {
                Toast("Warlord defeated! +150 gold", engine::Palette::Boss);
            } else {
                points += Pay::LairPoints + Pay::LairPointsPerLevel * Rules.Level;
                gold[Index(Me)] += 150;
                std::string hero = DropShard();
                std::string item = DropItem(progression::Items::WarlordOdds);
                Toast("Warlord defeated! " + hero + " shard + " + item + "!", engine::Palette::Boss);
            }
        }
        AddPoints(points, t);
        if (previousKind == SectorKind::HQ && previousOwner != Owner::Neutral &&
            previousOwner != Owner::Boss) {
            Toast(SideName(previousOwner) + (Multiplayer ? ": castle has fallen!" : " castle has fallen!"),
                  OwnerColor(previousOwner));
        }
        // Selecting the same sector again redraws its highlights and makes it the inspected one.
        if (Selected) Select(Selected);
    } else if (previousOwner == Me) {
        if (Selected == &t) Select(nullptr);
        if (previousKind == SectorKind::HQ) Toast("Your castle fell! Hold the line!", engine::Palette::Coral);
    }
}

// A campaign level ends once no enemy faction is alive or the player is not.
void GameController::CheckEnd() {
    if (Multiplayer) {
        CheckMatchEnd();
        return;
    }
    bool enemyAlive = std::any_of(Map.EnemyFactions.begin(), Map.EnemyFactions.end(),
                                  [&](Owner side) { return Alive(side); });
    if (enemyAlive && Alive(Owner::Player)) return;
    // The Warlord need not be beaten; losing the last enemy and the player together is a victory.
    EndLevel(!enemyAlive);
}

void GameController::EndLevel(bool victory) {
    LastResultLoot.reset();
    // Taps, drags and drops are ignored from here on, as they need the Playing state.
    State = GameState::Result;
    LastResultVictory = victory;
    Select(nullptr);
    if (victory) {
        int bonus = engine::RoundToInt(Rules.PointsMult *
                                        (Pay::VictoryPointsPerLevel * Save.level + Pay::VictoryPoints));
        LastResultBonus = bonus;
        Save.AddPoints(bonus);
        LevelPoints += bonus;
        std::string loot = DropItem(progression::Items::VictoryOdds);
        if (Save.level >= Pay::VictoryShardFromLevel) loot += " and a " + DropShard() + " shard";
        LastResultLoot = loot;
        // Raised after the bonus and the shard check have read it, so both go by the level just
        // won.
        Save.level += 1;
        Save.lossStreak = 0;
        Report(Outcome::Kind::Won);
    } else {
        LastResultBonus = 0;
        // The streak stops at 4, and a victory sets it back to 0.
        Save.lossStreak = std::min(4, Save.lossStreak + 1);
        Report(Outcome::Kind::Lost);
    }
    Save.Save();
    view.ShowResult();
}

// May be called repeatedly: toldOut lets the message through once, and StartMatch clears it for
// the next battle.
void GameController::TellIfOut() {
    if (toldOut || !Spectating()) return;
    toldOut = true;
    Toast("You are out! Watch the battle to the end, or leave from the menu", engine::Palette::Coral);
}

}  // namespace battle
