#pragma once
// The records of the room functions and of the realtime socket's envelopes, shared by the server and
// the game's online client. Keys are the field names, written in declaration order.
#include <string>

#include "records/json_io.h"

namespace records {

// Reply of `room_quick`, `room_create` and `room_find`.
struct RoomReply {
    std::string match_id;
    std::string code;
};

// A socket member.
struct Presence {
    std::string user_id;
    std::string session_id;
    std::string username;
};

// The join answer's match.
struct MatchInfo {
    std::string match_id;
    Presence self;
};

// A relayed message; `data` is Base64. The op code travels beside it as a decimal string.
struct MatchData {
    std::string match_id;
    Presence presence;
    std::string data;
};

struct SockError {
    std::string message;
};

// Every text the server sends on the socket, as the client reads it.
struct Envelope {
    std::string cid;
    MatchInfo match;
    MatchData match_data;
    SockError error;
};

#define BRAKMOOR_ROOM_RECORD(Type)                \
    void to_json(Json& json, const Type& record); \
    void from_json(const Json& json, Type& record);
BRAKMOOR_ROOM_RECORD(RoomReply)
BRAKMOOR_ROOM_RECORD(Presence)
BRAKMOOR_ROOM_RECORD(MatchInfo)
BRAKMOOR_ROOM_RECORD(MatchData)
BRAKMOOR_ROOM_RECORD(SockError)
BRAKMOOR_ROOM_RECORD(Envelope)
#undef BRAKMOOR_ROOM_RECORD

}  // namespace records
