#pragma once
#include "battle/owner.h"
#include "battle/sector.h"

namespace battle {

// Troops on their way from one sector to another. Views know a march by its Id.
struct March {
    int Id = 0;
    battle::Owner Owner = battle::Owner::Neutral;
    float Troops = 0;
    Sector* From = nullptr;
    Sector* To = nullptr;
    float T = 0;
    float Duration = 0;
    // Used by online clients only: whether it attacks, and whom; and whether it is this player's own send
    // shown at once, until a snapshot confirms it (negative ids).
    bool Hostile = false;
    bool Provisional = false;
    battle::Owner Victim = battle::Owner::Neutral;
};

}  // namespace battle
