/*
 * Turns an outcome kind into a fixed word for text output.
 */
#include "battle/outcome.h"

namespace battle {

const char* KindName(Outcome::Kind kind) {
    // Indexed by the enum's value, so the order must follow Outcome::Kind.
    static const char* Names[] = {"Begun",   "Captured",     "Held",         "Attacked",   "Sent",
                                  "Tapped",  "PointsEarned", "WallsStarted", "WallsBuilt", "TaxCollected",
                                  "Rallied", "Won",          "Lost"};
    return Names[static_cast<int>(kind)];
}

}  // namespace battle
