#pragma once
// Which copy of the progress wins when this device and the account's cloud copy differ, and the copy
// that joins them. Nothing a player earned on either side is dropped without their say: a copy that
// holds everything the other holds wins on its own, a last agreed copy lets both sides' changes since
// be joined, and only two copies that each hold something the other lacks need the player to choose.
#include "progression/save_data.h"

namespace online {

enum class ProgressChoice {
    Device,  // this device's copy goes to the account
    Cloud,   // the account's copy replaces this device's
    Merged,  // both sides' changes since the last agreed copy, joined
    Ask,     // each holds progress the other lacks: the player chooses
};

class ProgressMerge {
  public:
    // The rule the sync has always used: more lifetime points, or as many and a higher level.
    static bool Ahead(const progression::SaveData& a, const progression::SaveData& b);
    // Anything beyond a new record: points, a level past the first, or any item.
    static bool HasProgress(const progression::SaveData& save);
    // `a` holds at least what `b` holds: points, lifetime points, level, Core Sectors and every item.
    static bool Covers(const progression::SaveData& a, const progression::SaveData& b);
    static bool SameProgress(const progression::SaveData& a, const progression::SaveData& b) {
        return Covers(a, b) && Covers(b, a);
    }

    // `agreed` is the last copy this device and the account both held, when one is known; no cloud
    // copy means the account has none yet.
    static ProgressChoice Decide(const progression::SaveData& device, const progression::SaveData* agreed,
                                 const progression::SaveData* cloud);

    // The cloud copy with what the device changed since `agreed` put on it: points, lifetime points,
    // Core Sectors and item counts add up, the level is the higher one when the device went up. The
    // local preferences stay the device's, and so do the name and e-mail where the cloud has none. With agreed = cloud this is the device's
    // copy (lifetime points and level never lowered); with agreed = device it is the cloud's.
    static progression::SaveData Merge(const progression::SaveData& device, const progression::SaveData& agreed,
                                       const progression::SaveData& cloud);
    // The copy `choice` settles on (Ask is not a copy: the caller asks first).
    static progression::SaveData Settle(ProgressChoice choice, const progression::SaveData& device,
                                        const progression::SaveData* agreed, const progression::SaveData& cloud);
    // The cloud copy plus the lifetime points and level the device gained since `agreed`, as spendable
    // points too: a copy the server always accepts, for when a joined copy is still refused.
    static progression::SaveData CloudWithGains(const progression::SaveData& device,
                                                const progression::SaveData& agreed,
                                                const progression::SaveData& cloud);
};

}  // namespace online
