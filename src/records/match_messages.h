#pragma once
#include <string>
#include <vector>

#include "records/json_io.h"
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

// A non-host player's command: t 0 sends troops from a to b, t 1 builds walls on a.
struct CmdMsg {
    int t = 0;
    int a = 0;
    int b = 0;
    float f = 0;
};

// One march in a snapshot.
struct MarchSnap {
    int id = 0;
    int o = 0;
    int a = 0;
    int b = 0;
    float n = 0;
    float p = 0;
    float d = 0;
};

// The host's whole battle state; per-sector arrays are indexed by sector id.
struct StateMsg {
    float el = 0;
    int hm = 0;
    std::vector<float> tr;
    std::vector<float> bt;
    std::vector<float> bto;
    std::vector<float> gold;
    std::vector<int> ow;
    std::vector<int> fo;
    std::vector<int> kd;
    std::vector<int> te;
    std::vector<MarchSnap> ms;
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
