// The player's taps and drags, troop sends, and walls.
#include <algorithm>
#include <cmath>

#include "battle/game_controller.h"
#include "engine/rounding.h"

namespace battle {

// Moves the selection and its highlights; null clears them but leaves Inspected as it was. The old
// marks go first, since a neighbour shared by both sectors would otherwise lose its new one.
void GameController::Select(Sector* sector) {
    if (Selected) {
        view.SetHighlight(*Selected, false, false);
        for (Sector* n : Selected->Neighbors) view.SetHighlight(*n, false, false);
    }
    Selected = sector;
    if (!sector) return;
    Inspected = sector;
    view.SetHighlight(*sector, true, false);
    for (Sector* n : sector->Neighbors) view.SetHighlight(*n, false, true);
}

// The order of the checks decides what a tap means: with an own sector selected, tapping an own
// neighbour reinforces it instead of selecting it.
void GameController::TapSector(Sector& s) {
    if (State != GameState::Playing) return;
    Inspected = &s;
    if (Selected && Selected != &s && Selected->Owner == Me && Selected->IsNeighbor(s)) {
        IssueSend(*Selected, s);
        return;
    }
    if (Selected == &s) {
        Select(nullptr);
        return;
    }
    if (s.Owner == Me) {
        Select(&s);
        Report(Outcome::Kind::Tapped, &s);
        return;
    }
    // Without a usable selection, one tap on a foreign sector both picks the source and sends the
    // troops.
    if (Sector* from = StrongestNeighbour(s)) {
        Select(from);
        IssueSend(*from, s);
        return;
    }
    Select(nullptr);
    Report(Outcome::Kind::Tapped, &s);
    if (CountOwned(Me) > 0) Toast("Too far away: attack it from a sector next to it", engine::Palette::Coral);
}

// Gives null when no own neighbour has 2 troops, the least from which sending everything still
// moves one. On a tie the first neighbour in the list stays.
Sector* GameController::StrongestNeighbour(const Sector& target) const {
    Sector* best = nullptr;
    for (Sector* n : target.Neighbors) {
        if (n->Owner != Me || n->Troops < 2) continue;
        if (!best || n->Troops > best->Troops) best = n;
    }
    return best;
}

void GameController::DragFrom(Sector& from, engine::Vec2 screenPos) {
    if (State != GameState::Playing || from.Owner != Me) return;
    if (Selected != &from) Select(&from);
    // The finger is converted to map coordinates first, so that the arrow's length and angle fit
    // the sector's position.
    engine::Vec2 finger = view.ScreenToMap(screenPos);
    engine::Vec2 arrow = finger - from.Pos;
    view.ShowDragArrow(from.Pos, arrow.Length(), 16, std::atan2(arrow.y, arrow.x));
}

void GameController::DropOn(Sector& from, Sector* to) {
    // Hidden before the checks, so a refused drop clears the arrow too.
    view.HideDragArrow();
    if (State != GameState::Playing || !to || to == &from || from.Owner != Me) return;
    Inspected = to;
    if (from.IsNeighbor(*to)) {
        IssueSend(from, *to);
    } else {
        Toast("Drag to a sector right next to it", engine::Palette::Coral);
    }
}

void GameController::IssueSend(Sector& from, Sector& to) {
    if (Multiplayer && !IsHost) {
        // The host sends the troops; the next snapshot shows them on the way.
        if (from.Troops < 2) {
            Toast("Not enough troops here", engine::Palette::Coral);
            return;
        }
        // Type 0 is a send. HostCommand checks owner and adjacency again before it moves troops.
        SendCommand({0, from.Id, to.Id, SendFraction()});
        ShowProvisionalMarch(from, to);
        return;
    }
    SendTroops(from, to, SendFraction(), Me);
}

// The result can be below 1, which callers must check. From 10.7 troops, "all" sends 10 - 1 = 9
// and half sends 5.
int GameController::TroopsToSend(const Sector& from, float fraction) {
    // Sending "all" leaves one troop behind; troops sent are always whole.
    return fraction >= 1 ? static_cast<int>(std::floor(from.Troops)) - 1
                         : static_cast<int>(std::floor(from.Troops * fraction));
}

// For example, 0.6 gives 2.4, rounds to 2 and becomes 0.5; a fraction of 0 is raised to 0.25.
float GameController::ShareOf(float fraction) {
    // Shares come in quarters, as the send buttons offer them.
    return std::clamp(engine::RoundToInt(4 * fraction) / 4.0f, 0.25f, 1.0f);
}

// Travel time is distance over speed: 120 units at speed 40 take 3 seconds. Sides not played by a
// human use the enemy speed.
float GameController::MarchDuration(const Sector& from, const Sector& to, Owner owner) const {
    const float speed = Rules.IsHuman(owner) ? Rules.PlayerMarchSpeed : Rules.EnemyMarchSpeed;
    return Distance(from.Pos, to.Pos) / speed;
}

void GameController::SendTroops(Sector& from, Sector& to, float fraction, Owner owner) {
    const int n = TroopsToSend(from, fraction);
    if (n < 1) {
        if (owner == Me) Toast("Not enough troops here", engine::Palette::Coral);
        return;
    }
    // Troops leave the sector at once and any fraction stays behind: sending 9 of 10.7 leaves 1.7.
    from.Troops -= n;
    view.RefreshSector(from);
    March m;
    // Real ids count upwards from 1 while provisional ones are negative, so the two cannot clash
    // in the list.
    m.Id = ++nextMarchId;
    m.Owner = owner;
    m.Troops = static_cast<float>(n);
    m.From = &from;
    m.To = &to;
    m.Duration = MarchDuration(from, to, owner);
    view.MakeMarchView(m);
    marches.push_back(m);
    // Marching on another side's sector counts as an attack whoever sends it; for neutral or own
    // targets just the local player's sends are reported.
    if (to.Owner != owner && to.Owner != Owner::Neutral) {
        Report(Outcome::Kind::Attacked, &to, owner, to.Owner);
    } else if (owner == Me) {
        Report(Outcome::Kind::Sent, &to, owner);
    }
}

void GameController::SetSendPercent(int percent) {
    // Dividing by 25.0 keeps the fraction for rounding: 70 gives 2.8, so 3 and 75 percent, where
    // whole-number division would give 50.
    int q = std::clamp(engine::RoundToInt(percent / 25.0), 1, 4);
    if (25 * q == Save.sendPercent) return;
    Save.sendPercent = 25 * q;
    Save.Save();
}

int GameController::FortCost(const Sector& s) const {
    // With a cost multiplier of 1, the walls cost 60, 120 and 180 gold from levels 0, 1 and 2.
    return engine::RoundToInt(Rules.WallCostMult * (60 * s.FortLevel + 60));
}

// Returns the reason for a refusal, so an empty result means the walls may be built. The null
// check must come first, as the later ones read the sector.
std::optional<std::string> GameController::CanFortify(const Sector* s, Owner owner) const {
    if (!s || s->Owner != owner) return "Select one of your sectors";
    if (s->FortLevel > 2) return "Walls at max level";
    if (s->BuildTimer > 0) return "Already building";
    if (BuildersBusyFor(owner) >= Rules.BuilderSlots) return "All builders busy";
    int cost = FortCost(*s);
    if (gold[Index(owner)] < cost) return "Need " + std::to_string(cost) + " gold";
    return std::nullopt;
}

void GameController::Fortify() {
    if (auto reason = CanFortify(Selected, Me)) {
        Toast(*reason, engine::Palette::Coral);
        return;
    }
    if (Multiplayer && !IsHost) {
        // Type 1 asks the host for walls; it runs CanFortify again with its own figures, and no
        // gold is taken here.
        SendCommand({1, Selected->Id, 0, 0});
        return;
    }
    StartWalls(*Selected, Me);
}

// Checks nothing itself: callers ask CanFortify first, or gold could drop below zero. The full
// price is paid at the start.
void GameController::StartWalls(Sector& s, Owner owner) {
    gold[Index(owner)] -= static_cast<float>(FortCost(s));
    // A build multiplier of 1.5 turns the 6 seconds into 4. BuildTotal keeps the full length
    // beside the timer.
    s.BuildTimer = s.BuildTotal = FortBuildTime / Rules.WallBuildMult;
    if (owner == Me) Report(Outcome::Kind::WallsStarted, &s, owner);
}

// Busy builders are counted from running timers instead of being stored, so a sector lost in
// Resolve frees its builder by itself.
int GameController::BuildersBusyFor(Owner owner) const {
    return static_cast<int>(std::count_if(Map.Sectors.begin(), Map.Sectors.end(), [&](const Sector& s) {
        return s.Owner == owner && s.BuildTimer > 0;
    }));
}

}  // namespace battle
