/*
 * Converts the match messages to and from JSON, with short keys for commands, marches and most of
 * the battle state. StartMsg carries its map through MapLayout's own conversion.
 */
#include "records/match_messages.h"

#include "records/record_fields.h"

namespace records {

// Short keys have meaning only within their record: troops are "n" in a march but "tr" in the
// state, and an owner is "o" in one and "ow" in the other. Members under RECORD_KEY can be renamed
// without changing the wire.
RECORD_JSON(SeatInfo, RECORD_FIELD(user_id), RECORD_FIELD(name), RECORD_FIELD(away))
RECORD_JSON(LobbyMsg, RECORD_FIELD(code), RECORD_FIELD(pub), RECORD_FIELD(host), RECORD_FIELD(started),
            RECORD_FIELD(seats))
RECORD_JSON(StartMsg, RECORD_FIELD(level), RECORD_FIELD(map), RECORD_FIELD(users), RECORD_FIELD(sides),
            RECORD_FIELD(names))
RECORD_JSON(CmdMsg, RECORD_KEY("t", type), RECORD_KEY("a", from), RECORD_KEY("b", to), RECORD_KEY("f", share))
RECORD_JSON(MarchSnap, RECORD_FIELD(id), RECORD_KEY("o", owner), RECORD_KEY("a", from), RECORD_KEY("b", to),
            RECORD_KEY("n", troops), RECORD_KEY("p", travelled), RECORD_KEY("d", duration))
RECORD_JSON(StateMsg, RECORD_KEY("el", elapsed), RECORD_KEY("hm", human_mask), RECORD_KEY("tr", troops),
            RECORD_KEY("bt", build_timer), RECORD_KEY("bto", build_total), RECORD_FIELD(gold),
            RECORD_KEY("ow", owner), RECORD_KEY("fo", fort_level), RECORD_KEY("kd", kind),
            RECORD_KEY("te", terrain), RECORD_KEY("ms", marches))
RECORD_JSON(EndMsg, RECORD_FIELD(winner))
RECORD_JSON(ClosedMsg, RECORD_FIELD(reason))

}  // namespace records
