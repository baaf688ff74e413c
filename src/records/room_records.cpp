/*
 * Converts the room replies and socket envelopes to and from JSON. An Envelope is read from the
 * inside out of its nested records, down to the Presence within a match or its data.
 */
#include "records/room_records.h"

#include "records/record_fields.h"

namespace records {

RECORD_JSON(RoomReply, RECORD_FIELD(match_id), RECORD_FIELD(code))
RECORD_JSON(Presence, RECORD_FIELD(user_id), RECORD_FIELD(session_id), RECORD_FIELD(username))
RECORD_JSON(MatchInfo, RECORD_FIELD(match_id), RECORD_FIELD(self))
RECORD_JSON(MatchData, RECORD_FIELD(match_id), RECORD_FIELD(presence), RECORD_FIELD(data))
RECORD_JSON(SockError, RECORD_FIELD(message))
RECORD_JSON(Envelope, RECORD_FIELD(cid), RECORD_FIELD(match), RECORD_FIELD(match_data), RECORD_FIELD(error))

}  // namespace records
