/*
 * Drives rooms through RPC calls and web sockets, checking what each player receives and what is
 * refused. A test gets a match id from an RPC function, joins it on one socket per player, then
 * sends op codes and reads the sockets in order. Joins, drops and starts put lobby messages on the
 * members' sockets, so a test has to read those before it expects anything else there. Held seats
 * are timed by the fixture's clock: a test advances it, then runs housekeeping. Later tests cover
 * framing, message size, sending rate and readers that stall.
 */
#include <thread>
#include <vector>

#include "engine/base64.h"
#include "engine/text.h"
#include "records/match_messages.h"
#include "server/raw_web_socket.h"
#include "server/room_client.h"
#include "server/social_fixture.h"

namespace servertest {
namespace {

using engine::Json;

// Each test starts with three new players. The host opens the rooms, the guest joins or looks for
// them, and the third is another member or someone without a seat.
class RoomsTest : public SocialTest {
  protected:
    Player host, guest, third;
    void SetUp() override {
        SocialTest::SetUp();
        host = NewPlayer("Host");
        guest = NewPlayer("Guest");
        third = NewPlayer("Third");
    }
    // Keeps only the match id of the answer; tests that also need the room's code use Call and
    // read both fields.
    std::string MatchOf(const Player& p, const std::string& function, const Json& payload = Json::object()) {
        return Call(p, function, payload)["match_id"];
    }
};

// The host takes a seat in the quick room before the guest asks, so the guest's quick match has an
// open public room to find. A room from room_create has an id of its own and is reached by its
// code.
TEST_F(RoomsTest, RoomFunctionsFindOpenRoomsAndCodes) {
    std::string quick = MatchOf(host, "room_quick");
    auto socket = Connect(host);
    Join(*socket, quick);
    EXPECT_EQ(MatchOf(guest, "room_quick"), quick) << "quick match joins the open public room";

    Json created = Call(host, "room_create");
    std::string code = created["code"];
    EXPECT_EQ(code.size(), 6u);
    EXPECT_TRUE(std::all_of(code.begin(), code.end(), ::isdigit));
    EXPECT_NE(created["match_id"], quick);
    EXPECT_EQ(MatchOf(guest, "room_find", {{"code", code}}), created["match_id"]);
    EXPECT_EQ(Refusal(guest, "room_find", {{"code", "12a"}}), "Room codes have 6 digits");
    // Steps aside if the created room happened to draw 000000, so the code asked for is never that
    // room's own.
    std::string unknown = code == "000000" ? "000001" : "000000";
    EXPECT_EQ(Refusal(guest, "room_find", {{"code", unknown}}), "No room has the code " + unknown);
}

TEST_F(RoomsTest, FullAndStartedRoomsAreRefused) {
    Json room = Call(host, "room_create");
    std::string id = room["match_id"], code = room["code"];
    std::vector<std::unique_ptr<WsClient>> sockets;
    // Four seats fill a room: the host and three new players. The guest is left out on purpose, to
    // be the fifth who is turned away.
    for (int i = 0; i < 4; ++i) {
        Player p = i == 0 ? host : NewPlayer("Seat" + std::to_string(i));
        sockets.push_back(Connect(p));
        EXPECT_TRUE(Join(*sockets.back(), id).contains("match"));
    }
    EXPECT_EQ(Refusal(guest, "room_find", {{"code", code}}), "That room is full");
    // The code lookup is not the only gate: a client that already knows the match id can try to
    // join directly and must get the same refusal.
    auto late = Connect(guest);
    EXPECT_EQ(Join(*late, id)["error"]["message"], "That room is full");

    Json other = Call(host, "room_create");
    auto a = Connect(host), b = Connect(guest);
    Join(*a, other["match_id"]);
    Join(*b, other["match_id"]);
    Send(*a, other["match_id"], records::OpStart, "{}");
    // The start comes back to the host once the room has started.
    for (auto in = Next(*a); in && in->op != records::OpStart; in = Next(*a)) {
    }
    // Asked as the third player, who holds no seat in this room; the guest is a member, and a
    // member's seat in a started battle can still be found.
    EXPECT_EQ(Refusal(third, "room_find", {{"code", other["code"]}}), "That battle has already started");
}

TEST_F(RoomsTest, JoinAnswersAndLobbiesFollowTheSeats) {
    std::string id = MatchOf(host, "room_create");
    auto a = Connect(host);
    // The cid is the client's own label for a request and comes back on the answer, which lets a
    // client pair the two.
    Json answer = Join(*a, id, "7");
    EXPECT_EQ(answer["cid"], "7");
    EXPECT_EQ(answer["match"]["match_id"], id);
    EXPECT_EQ(answer["match"]["self"]["user_id"], host.id);
    records::LobbyMsg lobby = Lobby(*a);
    EXPECT_EQ(lobby.host, host.id);
    EXPECT_EQ(lobby.pub, "");
    ASSERT_EQ(lobby.seats.size(), 1u);
    EXPECT_EQ(lobby.seats[0].name, "Host");

    auto b = Connect(guest);
    Join(*b, id);
    // The host has already read its one-seat lobby, so the next one on both sockets is the lobby
    // sent for the guest's join. Seats stand in order of joining, which puts the guest at index 1.
    for (WsClient* s : {a.get(), b.get()}) {
        lobby = Lobby(*s);
        ASSERT_EQ(lobby.seats.size(), 2u);
        EXPECT_EQ(lobby.seats[1].user_id, guest.id);
    }
    EXPECT_EQ(Join(*b, "nope.brakmoor")["error"]["message"], "That room no longer exists");
}

TEST_F(RoomsTest, TheRelayRoutesEachOpAndRefusesTheRest) {
    std::string id = MatchOf(host, "room_create");
    auto h = Connect(host), g = Connect(guest), t = Connect(third);
    Join(*h, id);
    Join(*g, id);
    Join(*t, id);
    // Each join sends a lobby to those already seated, so the host has three waiting, with 1, 2
    // and 3 seats, and the last to join has one. Reading up to the three-seat lobby clears them
    // all, and the next message on each socket is then the one under test.
    for (WsClient* s : {h.get(), g.get(), t.get()}) LobbyWith(*s, 3);

    // Only the host starts; the start reaches everyone, the host included, with the host as sender.
    Send(*g, id, records::OpStart, "{}");
    EXPECT_EQ(Next(*g)->error, "Only the host can start the battle");
    Send(*h, id, records::OpStart, R"({"level":5})");
    for (WsClient* s : {h.get(), g.get(), t.get()}) {
        auto start = Next(*s);
        EXPECT_EQ(start->op, records::OpStart);
        EXPECT_EQ(start->data["level"], 5);
        EXPECT_EQ(start->sender, host.id);
        // A started lobby follows the start on every socket. It is read here so that it is not
        // taken for the command or the state checked next.
        EXPECT_TRUE(Lobby(*s).started);
    }

    // Commands go to the host only, with their sender.
    Send(*g, id, records::OpCmd, R"({"t":0,"a":1,"b":2,"f":0.5})");
    auto cmd = Next(*h);
    EXPECT_EQ(cmd->op, records::OpCmd);
    EXPECT_EQ(cmd->sender, guest.id);
    EXPECT_TRUE(Silent(*g));
    EXPECT_TRUE(Silent(*t));

    // State and end come from the host and reach the others.
    for (int op : {records::OpState, records::OpEnd}) {
        Send(*h, id, op, "{}");
        EXPECT_EQ(Next(*g)->op, op);
        EXPECT_EQ(Next(*t)->op, op);
        // The sender gets no copy of its own state or end, unlike the start, which does come back
        // to the host.
        EXPECT_TRUE(Silent(*h));
        Send(*g, id, op, "{}");
        EXPECT_EQ(Next(*g)->error, "Only the host sends the battle state");
    }
    // Lobby and closed messages are the server's to send, so even the host is refused, as it is
    // for 9. The refusal names the code that was sent.
    for (int op : {records::OpLobby, records::OpClosed, 9}) {
        Send(*h, id, op, "{}");
        EXPECT_EQ(Next(*h)->error, "Op code " + std::to_string(op) + " cannot be sent");
    }

    // Someone outside the room cannot send into it.
    Player outsider = NewPlayer("Outsider");
    // Connected with a valid token but never joined: knowing the match id is not enough to send
    // into the room.
    auto o = Connect(outsider);
    Send(*o, id, records::OpCmd, "{}");
    EXPECT_EQ(Next(*o)->error, "You are not in that room");
    EXPECT_TRUE(Silent(*h));
}

TEST_F(RoomsTest, TheNextSeatHostsWhenTheHostLeavesBeforeTheStart) {
    std::string id = MatchOf(host, "room_create");
    auto h = Connect(host), g = Connect(guest);
    Join(*h, id);
    Join(*g, id);
    LobbyWith(*g, 2);
    // Leaving by match_leave gives the seat up at once, so the next lobby has one seat and not two
    // with one away. The guest, now first in order, becomes host.
    h->Send(Json{{"match_leave", {{"match_id", id}}}}.dump());
    records::LobbyMsg lobby = Lobby(*g);
    EXPECT_EQ(lobby.host, guest.id);
    ASSERT_EQ(lobby.seats.size(), 1u);
    EXPECT_EQ(lobby.seats[0].user_id, guest.id);
    // The last one out closes the room.
    Send(*g, id, records::OpBye, "{}");
    // Both messages go out on the same socket, the goodbye first, so the join finds the room
    // already closed.
    EXPECT_EQ(Join(*g, id)["error"]["message"], "That room no longer exists");
}

TEST_F(RoomsTest, AnAwaySeatIsHeldFiveMinutesBeforeTheStart) {
    std::string id = MatchOf(host, "room_create");
    auto h = Connect(host);
    auto g = Connect(guest);
    Join(*h, id);
    Join(*g, id);
    LobbyWith(*h, 2);
    g->Close();
    // Waiting for this lobby makes sure the server has noted the drop before the clock moves;
    // otherwise the seat's time would be counted from the later moment.
    records::LobbyMsg lobby = Lobby(*h);
    EXPECT_TRUE(lobby.seats[1].away);
    Send(*h, id, records::OpStart, "{}");
    // A held seat still counts as a player, so the battle cannot start around it.
    EXPECT_EQ(Next(*h)->error, "Wait until every player is back");

    // Back within the five minutes, on a new socket: the same seat.
    clock.Advance(4 * 60);
    Housekeep();
    auto back = Connect(guest);
    Join(*back, id);
    lobby = Lobby(*h);
    ASSERT_EQ(lobby.seats.size(), 2u);
    EXPECT_FALSE(lobby.seats[1].away);

    back->Close();
    // The second absence is timed afresh. The server has to record it before the clock moves on
    // 301 seconds, one past the limit; the four minutes already spent away do not count towards
    // it.
    Lobby(*h);
    clock.Advance(5 * 60 + 1);
    Housekeep();
    // Before the start, a seat that runs out closes the whole room for those who remain; it is not
    // simply removed.
    auto closed = Next(*h);
    EXPECT_EQ(closed->op, records::OpClosed);
    EXPECT_EQ(closed->data["reason"], "A player did not come back in time");
}

// Runs the same battle twice. A host who says goodbye gives up the seat, leaving two; one whose
// socket drops keeps it, leaving three with the first away. In both cases the guest, in the second
// seat, takes over and the battle stays started.
TEST_F(RoomsTest, WhenTheHostOfAStartedBattleGoesTheFirstPresentSeatHostsAndABackSeatCatchesUp) {
    for (bool dropped : {false, true}) {
        std::string id = MatchOf(host, "room_create");
        auto h = Connect(host), g = Connect(guest), t = Connect(third);
        Join(*h, id);
        Join(*g, id);
        Join(*t, id);
        for (WsClient* s : {h.get(), g.get(), t.get()}) LobbyWith(*s, 3);
        Send(*h, id, records::OpStart, R"({"level":5})");
        for (WsClient* s : {g.get(), t.get()}) {
            EXPECT_EQ(Next(*s)->op, records::OpStart);
            Lobby(*s);
        }
        // This snapshot is later replaced by the new host's, so a returning player who received el
        // 1 would show that the room had kept the old one.
        Send(*h, id, records::OpState, R"({"el":1})");
        for (WsClient* s : {g.get(), t.get()}) EXPECT_EQ(Next(*s)->op, records::OpState);

        if (dropped)
            h->Close();
        else
            Send(*h, id, records::OpBye, "{}");
        const std::string how = dropped ? "dropped" : "left";
        records::LobbyMsg lobby = Lobby(*t);
        EXPECT_EQ(lobby.host, guest.id) << how;
        EXPECT_TRUE(lobby.started) << how;
        EXPECT_EQ(lobby.seats.size(), dropped ? 3u : 2u) << how;
        // Clears the handover lobby from the guest's socket, so that the command sent below is the
        // next message there.
        Lobby(*g);

        // The new host's snapshots and end go out; commands go to it; the old host's would be refused.
        Send(*g, id, records::OpState, R"({"el":2})");
        EXPECT_EQ(Next(*t)->op, records::OpState) << how;
        Send(*t, id, records::OpCmd, R"({"t":0})");
        EXPECT_EQ(Next(*g)->sender, third.id) << how;
        // Only a dropped host has a seat to come back to; the one who left is done here.
        if (!dropped) continue;

        // The old host back on its held seat is a guest, and catches up: the start, then the last snapshot.
        auto back = Connect(host);
        Join(*back, id);
        // The order matters to a client catching up: the lobby says who hosts, the start gives the
        // level, and the snapshot then sets the state of play. The snapshot carries the guest as
        // sender, as the guest was host when it was sent.
        lobby = Lobby(*back);
        EXPECT_EQ(lobby.host, guest.id);
        auto start = Next(*back);
        EXPECT_EQ(start->op, records::OpStart);
        EXPECT_EQ(start->data["level"], 5);
        auto state = Next(*back);
        EXPECT_EQ(state->op, records::OpState);
        EXPECT_EQ(state->data["el"], 2);
        EXPECT_EQ(state->sender, guest.id);
        Send(*back, id, records::OpState, R"({"el":3})");
        EXPECT_EQ(Next(*back)->error, "Only the host sends the battle state");
    }
}

// With both players gone there is no present seat to hand the battle to, yet the started room
// stays open. Whoever returns first becomes host, here the guest, although the other player opened
// the room.
TEST_F(RoomsTest, ARunningBattleWithNobodyPresentWaitsForTheFirstBackToHostIt) {
    std::string id = MatchOf(host, "room_create");
    auto h = Connect(host), g = Connect(guest);
    Join(*h, id);
    Join(*g, id);
    LobbyWith(*g, 2);
    Send(*h, id, records::OpStart, "{}");
    Lobby(*g);
    g->Close();
    Lobby(*h);
    h->Close();
    // Quick Match finds the battle seat still held, and the first one back runs the battle.
    EXPECT_EQ(MatchOf(guest, "room_quick"), id);
    auto back = Connect(guest);
    Join(*back, id);
    EXPECT_EQ(Lobby(*back).host, guest.id);
}

TEST_F(RoomsTest, SocketLimitsAndNakamaExtras) {
    // A 40-sector snapshot with 100 marches fits well inside one message.
    records::StateMsg state;
    state.elapsed = 123.4f;
    // One entry per sector in each list, with values that cycle through small ranges: owner runs
    // from 0 to 5, matching the six gold entries below. The marches wrap in the same way, so march
    // 39 goes from sector 39 to sector 0 and never names a sector past the end.
    for (int i = 0; i < 40; ++i) {
        state.troops.push_back(123.4f);
        state.build_timer.push_back(1.25f);
        state.build_total.push_back(12.5f);
        state.owner.push_back(i % 6);
        state.fort_level.push_back(i % 4);
        state.kind.push_back(i % 4);
        state.terrain.push_back(i % 5);
    }
    state.gold = {12.5f, 1234.5f, 99.9f, 0, 5.5f, 7.25f};
    for (int i = 0; i < 100; ++i)
        state.marches.push_back({1000 + i, i % 6, i % 40, (i + 1) % 40, 123.4f, 1.234f, 4.567f});
    std::string snapshot = records::ToJsonText(state);
    std::string id = MatchOf(host, "room_create");
    auto h = Connect(host), g = Connect(guest);
    Join(*h, id);
    Join(*g, id);
    LobbyWith(*g, 2);
    LobbyWith(*h, 2);
    Send(*h, id, records::OpState, snapshot);
    auto relayed = Next(*g);
    EXPECT_EQ(relayed->op, records::OpState);
    // Both sides are parsed and written out again, so the comparison is of content and not of
    // spacing.
    EXPECT_EQ(relayed->data.dump(), engine::ParseObject(snapshot)->dump());
    // Base64 turns every 3 bytes into 4 characters, and the result may take less than a third of
    // the limit: a snapshot of 3,000 bytes becomes 4,000 characters and would need a limit above
    // 12,000.
    EXPECT_LT(engine::Base64Encode(snapshot).size() * 3, static_cast<size_t>(config.socket_message_limit));

    h->Send(Json{{"cid", "9"}, {"ping", Json::object()}}.dump());
    EXPECT_EQ(*h->Receive(), R"({"cid":"9","pong":{}})");

    // Too large a message ends the socket.
    h->Send(std::string(config.socket_message_limit + 1, ' '));
    EXPECT_TRUE(h->WaitClosed());

    WsClient protobuf, stranger, plain;
    // An unsupported format and an unknown token are both turned away at the handshake, before any
    // message is exchanged.
    EXPECT_FALSE(protobuf.Connect(port, "/ws?format=protobuf&token=" + guest.token));
    EXPECT_FALSE(stranger.Connect(port, "/ws?format=json&token=forged"));
    EXPECT_TRUE(plain.Connect(port, "/ws?token=" + guest.token)) << "JSON when no format is named";
}

// However the client cuts its messages into frames and writes, each one is read whole, once.
TEST_F(RoomsTest, EveryFramingOfAMessageIsReadWhole) {
    // This ping is a JSON message of the protocol, answered with JSON text. It is not the web
    // socket's own ping frame, which the fragment case below also sends.
    const std::string ping = R"({"cid":"7","ping":{}})", pong = R"({"cid":"7","pong":{}})";
    const std::string whole = Text(ping);
    // With over 3,000 bytes the payload passes 125, so its frame header carries the longer, 16-bit
    // length field.
    const std::string padded = R"({"cid":"7","ping":{},"pad":")" + std::string(3000, 'x') + "\"}";
    struct Case {
        const char* name;
        std::vector<std::string> writes;
        std::vector<std::string> replies;
    };
    // In the fragment case the 21 bytes of the message are cut into 5, 6 and 10. Only the last
    // piece ends the message; the pieces after the first have opcode 0, continuation. The frame
    // with opcode 9 is a control frame, which the standard allows between fragments and which must
    // not end up in the text.
    std::vector<Case> cases = {
        {"one frame", {whole}, {pong}},
        {"two messages in one write", {whole + whole}, {pong, pong}},
        {"a byte per write", {}, {pong}},  // its writes are filled in below
        {"fragments with a ping between",
         {Text(ping.substr(0, 5), {.fin = false}) + Frame(9, "hi") +
              Frame(0, ping.substr(5, 6), {.fin = false}),
          Frame(0, ping.substr(11))},
         {pong}},
        {"larger than one read, then a small one", {Text(padded) + whole}, {pong, pong}},
        {"an empty message", {Text("")}, {"Messages must be JSON objects"}},
    };
    // Index 2 is the byte-per-write case, so a case added above it would need this index changed.
    for (char c : whole) cases[2].writes.push_back(std::string(1, c));
    for (const Case& c : cases) {
        RawSocket socket(port, host.token);
        ASSERT_TRUE(socket.Upgraded()) << c.name;
        for (const std::string& bytes : c.writes) {
            socket.Write(bytes);
            // The pause makes it likely that the server reads each write separately; sent back to
            // back, TCP could join them into one.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        for (const std::string& reply : c.replies) {
            auto text = socket.ReceiveText();
            ASSERT_TRUE(text) << c.name;
            EXPECT_NE(text->find(reply), std::string::npos) << c.name << ": " << *text;
        }
        // One more plain message must get exactly one pong. Bytes left over from the case, or a
        // socket closed by the empty message, would show here.
        socket.Write(whole);
        EXPECT_EQ(socket.ReceiveText(), pong) << c.name << ": the socket reads on";
    }
}

TEST_F(RoomsTest, ASocketSendingTooFastIsSlowedDown) {
    auto h = Connect(host);
    // All are sent before any answer is read, so they arrive far faster than the rate allows.
    for (int i = 0; i < 200; ++i) h->Send(Json{{"cid", std::to_string(i)}, {"ping", Json::object()}}.dump());
    int pongs = 0, refused = 0;
    for (int i = 0; i < 200; ++i) {
        auto in = h->Receive();
        if (!in) break;
        (in->find("pong") != std::string::npos ? pongs : refused) += 1;
    }
    // A message over the rate is answered with a refusal; it is neither dropped silently nor a
    // reason to close the socket.
    EXPECT_EQ(pongs + refused, 200);
    EXPECT_GE(pongs, 40);
    EXPECT_GT(refused, 0);
}

class SlowClientTest : public RoomsTest {
  protected:
    // The limits are set before the base set-up, which already talks to the server to make the
    // players. The high rate and burst let the host send snapshots without being refused. The
    // queue holds 65,536 bytes: a 16 KiB snapshot is about 21,900 characters in Base64, so two
    // fit, while two of the 40 KiB ones, about 54,600 each, do not.
    void SetUp() override {
        config.socket_queue_limit = 64 * 1024;
        config.socket_rate = 100000;
        config.socket_burst = 100000;
        RoomsTest::SetUp();
    }
};

TEST_F(SlowClientTest, AClientThatStopsReadingIsDisconnected) {
    std::string id = MatchOf(host, "room_create");
    auto h = Connect(host);
    Join(*h, id);
    LobbyWith(*h, 1);
    WsClient stalled;
    ASSERT_TRUE(stalled.Connect(port, "/ws?format=json&token=" + guest.token, false));
    // Sent by hand because Join would read the answer, and nothing may be read from this socket.
    // The host's two-seat lobby shows that the join went through.
    stalled.Send(Json{{"cid", "1"}, {"match_join", {{"match_id", id}}}}.dump());
    LobbyWith(*h, 2);
    // Far more than the socket buffers and the server's queue hold together.
    std::string snapshot = "{\"pad\":\"" + std::string(40 * 1024, 'x') + "\"}";
    records::LobbyMsg lobby;
    // Stops as soon as a lobby shows the guest away, and gives up after 2,000 snapshots. The size
    // check comes first because the lobby starts out empty.
    for (int i = 0; i < 2000 && !(lobby.seats.size() == 2 && lobby.seats[1].away); ++i) {
        Send(*h, id, records::OpState, snapshot);
        // Does not wait, so the host keeps the pressure on. Data that does not parse as a lobby
        // leaves an empty one, and the loop goes on.
        if (auto in = h->Receive(std::chrono::milliseconds(0));
            in && in->find("match_data") != std::string::npos)
            lobby = records::FromJsonText<records::LobbyMsg>(
                        engine::Base64Decode(engine::ParseObject(*in)->at("match_data").value("data", ""))
                            .value_or("{}"))
                        .value_or(records::LobbyMsg{});
    }
    // The drop may be announced only after the last send, so this waits for the lobby once more.
    if (!(lobby.seats.size() == 2 && lobby.seats[1].away)) lobby = Lobby(*h);
    ASSERT_EQ(lobby.seats.size(), 2u);
    EXPECT_TRUE(lobby.seats[1].away) << "the stalled socket was dropped and its seat held";
}

// Overload on one socket: the stalled reader is cut, the reading guest misses nothing, and the server
// still answers its health check.
TEST_F(SlowClientTest, ASlowReaderIsCutWhileTheOthersKeepReceiving) {
    std::string id = MatchOf(host, "room_create");
    auto h = Connect(host);
    Join(*h, id);
    LobbyWith(*h, 1);
    auto g = Connect(guest);
    Join(*g, id);
    LobbyWith(*h, 2);
    WsClient stalled;
    ASSERT_TRUE(stalled.Connect(port, "/ws?format=json&token=" + third.token, false));
    stalled.Send(Json{{"cid", "1"}, {"match_join", {{"match_id", id}}}}.dump());
    LobbyWith(*h, 3);
    // Small enough that the guest's snapshot still being written and the next one fit in its queue
    // together: the guest reads each one, but the server may not have counted it written yet.
    std::string snapshot = "{\"pad\":\"" + std::string(16 * 1024, 'x') + "\"}";
    // The guest reads each snapshot as it comes; the stalled socket reads none.
    auto guestGets = [&] {
        // Reads past lobbies to the next snapshot, op code 4, and reports false once nothing more
        // arrives.
        while (auto in = g->Receive())
            if (in->find("\"op_code\":\"4\"") != std::string::npos) return true;
        return false;
    };
    records::LobbyMsg lobby;
    // Seats follow the order of joining: host, guest, third. The guest must still be present, so
    // cutting the wrong reader does not pass.
    auto thirdAway = [&] { return lobby.seats.size() == 3 && lobby.seats[2].away && !lobby.seats[1].away; };
    for (int i = 0; i < 2000 && !thirdAway(); ++i) {
        Send(*h, id, records::OpState, snapshot);
        // The next snapshot is sent only after the guest has read this one, which keeps the
        // guest's queue short while the stalled one grows.
        ASSERT_TRUE(guestGets()) << "snapshot " << i;
        // Takes everything waiting for the host and keeps the newest lobby, op code 1.
        while (auto in = h->Receive(std::chrono::milliseconds(0)))
            if (in->find("\"op_code\":\"1\"") != std::string::npos)
                lobby = records::FromJsonText<records::LobbyMsg>(
                            engine::Base64Decode(engine::ParseObject(*in)->at("match_data").value("data", ""))
                                .value_or("{}"))
                            .value_or(records::LobbyMsg{});
    }
    ASSERT_TRUE(thirdAway()) << "the stalled socket was dropped, the guest kept";
    Send(*h, id, records::OpState, snapshot);
    EXPECT_TRUE(guestGets()) << "the guest still receives after the drop";
    // Asked over plain HTTP, to show that the stalled socket did not hold up the rest of the
    // server.
    EXPECT_EQ(client->Get("/healthcheck", "").status, 200);
}

}  // namespace
}  // namespace servertest
