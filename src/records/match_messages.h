#pragma once
#include <string>
#include <vector>

#include "records/json_fwd.h"
#include "records/map_layout.h"

namespace records {

// Op codes of the match relay's data envelopes.
inline constexpr int OpLobby = 1;
inline constexpr int OpStart = 2;
inline constexpr int OpCmd = 3;
inline constexpr int OpState = 4;
inline constexpr int OpEnd = 5;
inline constexpr int OpClosed = 6;
inline constexpr int OpBye = 7;

// One lobby seat.
struct SeatInfo {
    std::string user_id;
    std::string name;
    bool away = false;
};

// The room as the server sees it.
struct LobbyMsg {
    std::string code;
    std::string pub;
    std::string host;
    bool started = false;
    std::vector<SeatInfo> seats;
};

// Sent once by the host; every device builds the same battle from it.
struct StartMsg {
    int level = 0;
    MapLayout map;
    std::vector<std::string> users;
    std::vector<int> sides;
    std::vector<std::string> names;
};

// A non-host player's command. Keys: "t", "a", "b", "f".
struct CmdMsg {
    int type = 0;     // 0 sends troops from `from` to `to`, 1 builds walls on `from`
    int from = 0;     // sector id
    int to = 0;       // sector id; 0 for walls
    float share = 0;  // the share of the troops to send; 0 for walls
};

// One march in a snapshot. Keys: "id", "o", "a", "b", "n", "p", "d".
struct MarchSnap {
    int id = 0;
    int owner = 0;
    int from = 0;  // sector id
    int to = 0;    // sector id
    float troops = 0;
    float travelled = 0;  // seconds on the way
    float duration = 0;
};

// The host's whole battle state; per-sector arrays are indexed by sector id. Keys: "el", "hm", "tr",
// "bt", "bto", "gold", "ow", "fo", "kd", "te", "ms".
struct StateMsg {
    float elapsed = 0;
    int human_mask = 0;
    std::vector<float> troops;
    std::vector<float> build_timer;
    std::vector<float> build_total;
    std::vector<float> gold;  // of every owner
    std::vector<int> owner;
    std::vector<int> fort_level;
    std::vector<int> kind;
    std::vector<int> terrain;
    std::vector<MarchSnap> marches;
};

struct EndMsg {
    int winner = 0;
};

struct ClosedMsg {
    std::string reason;
};

void to_json(Json& j, const SeatInfo& m);
void from_json(const Json& j, SeatInfo& m);
void to_json(Json& j, const LobbyMsg& m);
void from_json(const Json& j, LobbyMsg& m);
void to_json(Json& j, const StartMsg& m);
void from_json(const Json& j, StartMsg& m);
void to_json(Json& j, const CmdMsg& m);
void from_json(const Json& j, CmdMsg& m);
void to_json(Json& j, const MarchSnap& m);
void from_json(const Json& j, MarchSnap& m);
void to_json(Json& j, const StateMsg& m);
void from_json(const Json& j, StateMsg& m);
void to_json(Json& j, const EndMsg& m);
void from_json(const Json& j, EndMsg& m);
void to_json(Json& j, const ClosedMsg& m);
void from_json(const Json& j, ClosedMsg& m);

}  // namespace records
