// The greedy bots and the Warlord's raids. They only send troops, like everyone else.
#include <algorithm>

#include "battle/game_controller.h"

namespace battle {

// Plays one think for a side: its strongest sectors come first, and each either attacks its best
// beatable neighbour or, deep inside the territory, passes troops on. `moves` limits the sends per
// think to one, or two from difficulty 6.
void GameController::ThinkFaction(Owner f) {
    int moves = Rules.Difficulty >= 6 ? 2 : 1;
    std::vector<Sector*> mine;
    for (Sector& s : Map.Sectors) {
        if (s.Owner == f) mine.push_back(&s);
    }
    std::stable_sort(mine.begin(), mine.end(),
                     [](const Sector* a, const Sector* b) { return a->Troops > b->Troops; });
    float atk = AttackMult(f);
    for (Sector* s : mine) {
        if (moves == 0) break;
        // Sectors with fewer than 8 troops neither attack nor move up.
        if (s->Troops < 8) continue;
        Sector* target = nullptr;
        float bestScore = 0;
        bool interior = true;
        for (Sector* n : s->Neighbors) {
            if (n->Owner == f) continue;
            interior = false;
            // Turns the defence into attacking troops, plus 2 spare. 10 defenders at a multiplier
            // of 1.5 against an attack of 1 need 17, so the sender must hold at least 23.4 troops
            // to pass the next check.
            float need = n->Troops * n->DefenseMultiplier(Rules) / atk + 2;
            // The 80% send must beat the defence with a margin of 10%.
            if (0.8f * s->Troops < 1.1f * need) continue;
            // Cheap targets score higher. With a need of 17 a plain sector gets 23 and a Core 53.
            float score = 40 - need;
            if (Rules.IsHuman(n->Owner)) score += Rules.Difficulty + 12;
            if (n->Kind == SectorKind::HQ) score += 25;
            if (n->Kind == SectorKind::Core) score += 30;
            if (n->Owner == Owner::Boss) score -= 60;
            // Scores can be negative, so the first beatable neighbour is taken whatever its score.
            if (!target || score > bestScore) {
                target = n;
                bestScore = score;
            }
        }
        if (target) {
            SendTroops(*s, *target, 0.8f, f);
            --moves;
            continue;
        }
        // Interior troops move towards the front; border sectors that cannot attack hold.
        if (!interior || s->Troops <= 15 || s->Neighbors.empty()) continue;
        // Picks the neighbour that touches the most foreign sectors, the first one on a tie.
        // Starting from -1 means one is found even if none of them touches the front.
        Sector* towards = nullptr;
        int bestFront = -1;
        for (Sector* r : s->Neighbors) {
            int front = static_cast<int>(std::count_if(r->Neighbors.begin(), r->Neighbors.end(),
                                                       [&](const Sector* x) { return x->Owner != f; }));
            if (front > bestFront) {
                towards = r;
                bestFront = front;
            }
        }
        SendTroops(*s, *towards, 0.7f, f);
        --moves;
    }
}

// Raids the neighbour with the lowest defence value and does not ask whether the raid can win.
void GameController::ThinkBoss() {
    auto lair = std::find_if(Map.Sectors.begin(), Map.Sectors.end(),
                             [](const Sector& s) { return s.Owner == Owner::Boss; });
    // Below 40 troops the lair holds still, so a raid carries at least 14.
    if (lair == Map.Sectors.end() || lair->Troops < 40) return;
    Sector* victim = nullptr;
    float weakest = 0;
    for (Sector* n : lair->Neighbors) {
        if (n->Owner == Owner::Boss) continue;
        // Humans look weaker than they are: the Warlord prefers raiding players.
        float value = n->Troops * n->DefenseMultiplier(Rules) - (Rules.IsHuman(n->Owner) ? 10 : 0);
        if (!victim || value < weakest) {
            victim = n;
            weakest = value;
        }
    }
    if (!victim) return;
    SendTroops(*lair, *victim, 0.35f, Owner::Boss);
    if (victim->Owner == Me) Toast("The Warlord is raiding you!", engine::Palette::Boss);
}

}  // namespace battle
