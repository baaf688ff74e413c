#include "records/match_messages.h"

namespace records {

using engine::ReadField;
using engine::ShortFloat;

void to_json(Json& j, const SeatInfo& m) {
    j = Json::object();
    j["user_id"] = m.user_id;
    j["name"] = m.name;
    j["away"] = m.away;
}

void from_json(const Json& j, SeatInfo& m) {
    ReadField(j, "user_id", m.user_id);
    ReadField(j, "name", m.name);
    ReadField(j, "away", m.away);
}

void to_json(Json& j, const LobbyMsg& m) {
    j = Json::object();
    j["code"] = m.code;
    j["pub"] = m.pub;
    j["host"] = m.host;
    j["started"] = m.started;
    j["seats"] = m.seats;
}

void from_json(const Json& j, LobbyMsg& m) {
    ReadField(j, "code", m.code);
    ReadField(j, "pub", m.pub);
    ReadField(j, "host", m.host);
    ReadField(j, "started", m.started);
    ReadField(j, "seats", m.seats);
}

void to_json(Json& j, const StartMsg& m) {
    j = Json::object();
    j["level"] = m.level;
    j["map"] = m.map;
    j["users"] = m.users;
    j["sides"] = m.sides;
    j["names"] = m.names;
}

void from_json(const Json& j, StartMsg& m) {
    ReadField(j, "level", m.level);
    ReadField(j, "map", m.map);
    ReadField(j, "users", m.users);
    ReadField(j, "sides", m.sides);
    ReadField(j, "names", m.names);
}

void to_json(Json& j, const CmdMsg& m) {
    j = Json::object();
    j["t"] = m.t;
    j["a"] = m.a;
    j["b"] = m.b;
    j["f"] = ShortFloat(m.f);
}

void from_json(const Json& j, CmdMsg& m) {
    ReadField(j, "t", m.t);
    ReadField(j, "a", m.a);
    ReadField(j, "b", m.b);
    ReadField(j, "f", m.f);
}

void to_json(Json& j, const MarchSnap& m) {
    j = Json::object();
    j["id"] = m.id;
    j["o"] = m.o;
    j["a"] = m.a;
    j["b"] = m.b;
    j["n"] = ShortFloat(m.n);
    j["p"] = ShortFloat(m.p);
    j["d"] = ShortFloat(m.d);
}

void from_json(const Json& j, MarchSnap& m) {
    ReadField(j, "id", m.id);
    ReadField(j, "o", m.o);
    ReadField(j, "a", m.a);
    ReadField(j, "b", m.b);
    ReadField(j, "n", m.n);
    ReadField(j, "p", m.p);
    ReadField(j, "d", m.d);
}

void to_json(Json& j, const StateMsg& m) {
    j = Json::object();
    j["el"] = ShortFloat(m.el);
    j["hm"] = m.hm;
    j["tr"] = ShortFloatArray(m.tr);
    j["bt"] = ShortFloatArray(m.bt);
    j["bto"] = ShortFloatArray(m.bto);
    j["gold"] = ShortFloatArray(m.gold);
    j["ow"] = m.ow;
    j["fo"] = m.fo;
    j["kd"] = m.kd;
    j["te"] = m.te;
    j["ms"] = m.ms;
}

void from_json(const Json& j, StateMsg& m) {
    ReadField(j, "el", m.el);
    ReadField(j, "hm", m.hm);
    ReadField(j, "tr", m.tr);
    ReadField(j, "bt", m.bt);
    ReadField(j, "bto", m.bto);
    ReadField(j, "gold", m.gold);
    ReadField(j, "ow", m.ow);
    ReadField(j, "fo", m.fo);
    ReadField(j, "kd", m.kd);
    ReadField(j, "te", m.te);
    ReadField(j, "ms", m.ms);
}

void to_json(Json& j, const EndMsg& m) {
    j = Json::object();
    j["winner"] = m.winner;
}

void from_json(const Json& j, EndMsg& m) {
    ReadField(j, "winner", m.winner);
}

void to_json(Json& j, const ClosedMsg& m) {
    j = Json::object();
    j["reason"] = m.reason;
}

void from_json(const Json& j, ClosedMsg& m) {
    ReadField(j, "reason", m.reason);
}

}  // namespace records
