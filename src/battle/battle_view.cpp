/*
 * Maps battle sounds to their names.
 */
#include "battle/battle_view.h"

namespace battle {

const char* SoundName(Sound kind) {
    // Indexed by the enum's value, so the order must match Sound.
    static const char* Names[] = {"Tap",     "Send",  "Capture", "Lose",        "Coin",
                                  "Victory", "Build", "Gunshot", "FromDistance"};
    return Names[static_cast<int>(kind)];
}

}  // namespace battle
