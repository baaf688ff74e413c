#pragma once
// A player's side of the relay socket in the room tests: join, send, and read what the server sends.
#include <chrono>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "engine/base64.h"
#include "engine/json.h"
#include "records/json_io.h"
#include "records/match_messages.h"
#include "ws_client.h"

namespace servertest {

using engine::Json;

// One server message as a client sees it.
struct Incoming {
    int op = 0;
    engine::Json data;
    std::string sender;
    std::string error;
};

// Joins and returns the join answer; the lobby that follows stays queued.
inline Json Join(WsClient& socket, const std::string& matchId, const std::string& cid = "1") {
    socket.Send(Json{{"cid", cid}, {"match_join", {{"match_id", matchId}}}}.dump());
    return engine::ParseObject(socket.Receive().value_or("{}")).value_or(Json::object());
}
inline void Send(WsClient& socket, const std::string& matchId, int op, const std::string& payload) {
    socket.Send(Json{{"match_data_send",
                      {{"match_id", matchId},
                       {"op_code", std::to_string(op)},
                       {"data", engine::Base64Encode(payload)}}}}
                    .dump());
}
// The wait is generous: what a test waits for may hang on another node noticing a dead one, which takes
// seconds on a quiet machine and longer on a loaded one. Only a failing test ever waits it out.
inline std::optional<Incoming> Next(WsClient& socket,
                                    std::chrono::milliseconds wait = std::chrono::seconds(30)) {
    auto text = socket.Receive(wait);
    if (!text) return std::nullopt;
    Json envelope = engine::ParseObject(*text).value_or(Json::object());
    Incoming in;
    if (envelope.contains("error")) {
        in.error = envelope["error"].value("message", "");
        return in;
    }
    Json data = envelope.value("match_data", Json::object());
    in.op = std::stoi(data.value("op_code", "0"));
    in.data = engine::ParseObject(engine::Base64Decode(data.value("data", "")).value_or("{}"))
                  .value_or(Json::object());
    in.sender = data.value("presence", Json::object()).value("user_id", "");
    return in;
}
// Skips to the next lobby message.
inline records::LobbyMsg Lobby(WsClient& socket) {
    for (auto in = Next(socket); in; in = Next(socket))
        if (in->op == records::OpLobby)
            return records::FromJsonText<records::LobbyMsg>(in->data.dump()).value();
    ADD_FAILURE() << "no lobby message";
    return {};
}
// Skips lobbies until one with this many seats.
inline records::LobbyMsg LobbyWith(WsClient& socket, size_t seats) {
    records::LobbyMsg lobby;
    for (int i = 0; i < 10 && lobby.seats.size() != seats; ++i) lobby = Lobby(socket);
    EXPECT_EQ(lobby.seats.size(), seats);
    return lobby;
}
inline bool Silent(WsClient& socket) { return !socket.Receive(std::chrono::milliseconds(200)); }

}  // namespace servertest
