#pragma once
#include <string>

#include "battle/owner.h"
#include "battle/sector.h"

namespace battle {

// Something that happened in a battle which the player sees or hears. The battle reports each one
// as it happens and the view turns it into its effects and sounds, so the battle holds the rules and
// the view the looks. `Me` is the side the player commands: what is good or bad news depends on it.
struct Outcome {
    enum class Kind {
        Begun,         // the battle starts; Where: the player's castle
        Captured,      // Where fell to By, taken from Against
        Held,          // By's attack broke on Where, held by Against
        Attacked,      // By sent troops against Against's land
        Sent,          // the player sent troops to its own or neutral land
        Tapped,        // the player's tap selected one of its sectors, or reached nothing
        PointsEarned,  // the player earned Amount points at Where
        WallsStarted,  // the player's builders began walls on Where
        WallsBuilt,    // the walls on Where, By's sector, are finished
        TaxCollected,  // the player's Core Where paid its taxes
        Rallied,       // a Rally Call brought Amount troops to Where
        Won,           // the battle ended in the player's victory
        Lost,          // the battle ended, and the player did not win it
    };

    Kind What;
    const Sector* Where = nullptr;
    Owner By = Owner::Neutral;
    Owner Against = Owner::Neutral;
    Owner Me = Owner::Player;
    int Amount = 0;

    bool operator==(const Outcome&) const = default;
};

const char* KindName(Outcome::Kind kind);

}  // namespace battle
