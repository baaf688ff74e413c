#pragma once
// The records of the leaderboard, season archive and friends functions, shared by the server and the
// game's online client. Keys are the field names, written in declaration order.
#include <cstdint>
#include <string>
#include <vector>

#include "records/json_io.h"

namespace records {

// Payload of `get_leaderboard`: board "points", "cores", "networth" or "levels"; view "top" or
// "friends"; season false for all time.
struct BoardRequest {
    std::string board;
    std::string view;
    bool season = false;
};

// One row of a board. "levels": score = level, sub = points. "networth": score = assets + points held,
// sub = assets.
struct BoardRecord {
    std::string name;
    std::int64_t score = 0;
    std::int64_t sub = 0;
    std::int64_t rank = 0;
    bool me = false;
};

struct BoardResult {
    std::string board;
    std::string view;
    std::int64_t total = 0;
    std::vector<BoardRecord> records;
    BoardRecord mine;
};

struct ArchiveRow {
    int rank = 0;
    std::string name;
    std::int64_t cores = 0;
    std::int64_t points = 0;
    bool me = false;
};

struct ArchiveSeason {
    int season = 0;
    std::int64_t started = 0;
    std::int64_t ended = 0;
    int players = 0;
    std::vector<ArchiveRow> rows;
};

// Reply of `season_archive`: ended seasons, newest first.
struct ArchiveResult {
    std::vector<ArchiveSeason> seasons;
};

struct Friend {
    std::string id;
    std::string name;
    bool online = false;
};

// Reply of `friend_info`.
struct FriendInfo {
    std::string code;
    int max = 0;
    int rewards = 0;
    int max_rewards = 0;
    int invite_reward = 0;
    int welcome_reward = 0;
    std::vector<Friend> friends;
};

// Payload of `friend_add` and `room_find`.
struct CodeRequest {
    std::string code;
};

// Reply of `friend_add`: bonus "pending", "paid" or empty.
struct FriendAdded {
    std::string name;
    std::string bonus;
};

// Payload of `friend_remove` and `market_cancel`.
struct IdRequest {
    std::string id;
};

#define BRAKMOOR_SOCIAL_RECORD(Type)              \
    void to_json(Json& json, const Type& record); \
    void from_json(const Json& json, Type& record);
BRAKMOOR_SOCIAL_RECORD(BoardRequest)
BRAKMOOR_SOCIAL_RECORD(BoardRecord)
BRAKMOOR_SOCIAL_RECORD(BoardResult)
BRAKMOOR_SOCIAL_RECORD(ArchiveRow)
BRAKMOOR_SOCIAL_RECORD(ArchiveSeason)
BRAKMOOR_SOCIAL_RECORD(ArchiveResult)
BRAKMOOR_SOCIAL_RECORD(Friend)
BRAKMOOR_SOCIAL_RECORD(FriendInfo)
BRAKMOOR_SOCIAL_RECORD(CodeRequest)
BRAKMOOR_SOCIAL_RECORD(FriendAdded)
BRAKMOOR_SOCIAL_RECORD(IdRequest)
#undef BRAKMOOR_SOCIAL_RECORD

}  // namespace records
