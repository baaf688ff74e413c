#include "records/match_messages.h"

#include "records/record_fields.h"

namespace records {

RECORD_JSON(SeatInfo, RECORD_FIELD(user_id), RECORD_FIELD(name), RECORD_FIELD(away))
RECORD_JSON(LobbyMsg, RECORD_FIELD(code), RECORD_FIELD(pub), RECORD_FIELD(host), RECORD_FIELD(started),
            RECORD_FIELD(seats))
RECORD_JSON(StartMsg, RECORD_FIELD(level), RECORD_FIELD(map), RECORD_FIELD(users), RECORD_FIELD(sides),
            RECORD_FIELD(names))
RECORD_JSON(CmdMsg, RECORD_FIELD(t), RECORD_FIELD(a), RECORD_FIELD(b), RECORD_FIELD(f))
RECORD_JSON(MarchSnap, RECORD_FIELD(id), RECORD_FIELD(o), RECORD_FIELD(a), RECORD_FIELD(b), RECORD_FIELD(n),
            RECORD_FIELD(p), RECORD_FIELD(d))
RECORD_JSON(StateMsg, RECORD_FIELD(el), RECORD_FIELD(hm), RECORD_FIELD(tr), RECORD_FIELD(bt),
            RECORD_FIELD(bto), RECORD_FIELD(gold), RECORD_FIELD(ow), RECORD_FIELD(fo), RECORD_FIELD(kd),
            RECORD_FIELD(te), RECORD_FIELD(ms))
RECORD_JSON(EndMsg, RECORD_FIELD(winner))
RECORD_JSON(ClosedMsg, RECORD_FIELD(reason))

}  // namespace records
