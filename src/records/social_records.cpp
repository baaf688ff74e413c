/*
 * Ties each record of the header to JSON with one RECORD_JSON entry, which names the struct and
 * then its fields. The entries list the fields in the order the structs declare them, and that is
 * the key order the header promises to the server and the client.
 */
#include "records/social_records.h"

#include "records/record_fields.h"

namespace records {

// A field added to a struct needs its own RECORD_FIELD here, at the same place.
RECORD_JSON(BoardRequest, RECORD_FIELD(board), RECORD_FIELD(view), RECORD_FIELD(season))
RECORD_JSON(BoardRecord, RECORD_FIELD(name), RECORD_FIELD(score), RECORD_FIELD(sub), RECORD_FIELD(rank),
            RECORD_FIELD(me))
RECORD_JSON(BoardResult, RECORD_FIELD(board), RECORD_FIELD(view), RECORD_FIELD(total), RECORD_FIELD(records),
            RECORD_FIELD(mine))
RECORD_JSON(ArchiveRow, RECORD_FIELD(rank), RECORD_FIELD(name), RECORD_FIELD(cores), RECORD_FIELD(points),
            RECORD_FIELD(me))
RECORD_JSON(ArchiveSeason, RECORD_FIELD(season), RECORD_FIELD(started), RECORD_FIELD(ended),
            RECORD_FIELD(players), RECORD_FIELD(rows))
RECORD_JSON(ArchiveResult, RECORD_FIELD(seasons))
RECORD_JSON(Friend, RECORD_FIELD(id), RECORD_FIELD(name), RECORD_FIELD(online))
RECORD_JSON(FriendInfo, RECORD_FIELD(code), RECORD_FIELD(max), RECORD_FIELD(rewards),
            RECORD_FIELD(max_rewards), RECORD_FIELD(invite_reward), RECORD_FIELD(welcome_reward),
            RECORD_FIELD(friends))
RECORD_JSON(CodeRequest, RECORD_FIELD(code))
RECORD_JSON(FriendAdded, RECORD_FIELD(name), RECORD_FIELD(bonus))
RECORD_JSON(IdRequest, RECORD_FIELD(id))

}  // namespace records
