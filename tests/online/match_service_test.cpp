// The match service against the real server on a loopback port, with several signed-in players in one
// process: rooms by code and by Quick Match, the lobby, the start, the relay of commands and snapshots,
// leaving, the quick room's countdown, the rejoin of a socket cut in the lobby, and rooms that close.
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <sstream>

#include "cut_link.h"
#include "engine/base64.h"
#include "engine/frame_time.h"
#include "engine/log.h"
#include "engine/net/network.h"
#include "engine/routine.h"
#include "online/match_service.h"
#include "online_fixture.h"
#include "records/json_io.h"
#include "records/match_messages.h"
#include "records/state_text.h"

namespace onlinetest {
namespace {

using online::MatchService;

// One game on the network: its own store, save, server client and match service, and what the match
// service's events brought.
struct Player {
    std::unique_ptr<engine::KeyValueStore> store;
    std::unique_ptr<progression::SaveData> save;
    std::unique_ptr<online::OnlineServices> net;
    std::unique_ptr<MatchService> match;

    int lobbies = 0;
    // Every lobby message as it came.
    std::vector<records::LobbyMsg> lobbyHistory;
    int shouldStart = 0;
    std::vector<records::StartMsg> starts;
    std::vector<std::pair<std::string, records::CmdMsg>> commands;
    std::vector<records::StateMsg> states;
    std::vector<records::EndMsg> ends;
    std::vector<std::string> closed;
    std::vector<std::string> failures;

    MatchService::FailFn OnFail() {
        return [this](const std::string& error) { failures.push_back(error); };
    }
    std::string UserId() const { return match->MyUserId(); }
    std::vector<std::string> SeatIds() const {
        std::vector<std::string> ids;
        if (match->Lobby())
            for (const records::SeatInfo& seat : match->Lobby()->seats) ids.push_back(seat.user_id);
        return ids;
    }
    static bool Away(const records::LobbyMsg& lobby, const std::string& userId) {
        for (const records::SeatInfo& seat : lobby.seats)
            if (seat.user_id == userId) return seat.away;
        return false;
    }
    bool Away(const std::string& userId) const { return match->Lobby() && Away(*match->Lobby(), userId); }
    // Some lobby so far showed that player away.
    bool SawAway(const std::string& userId) const {
        for (const records::LobbyMsg& lobby : lobbyHistory)
            if (Away(lobby, userId)) return true;
        return false;
    }
};

class MatchServiceTest : public OnlineTest {
  protected:
    std::vector<std::unique_ptr<Player>> players;

    void SetUp() override {
        OnlineTest::SetUp();
        StartServer();
    }
    void TearDown() override {
        players.clear();
        OnlineTest::TearDown();
    }

    // A signed-in player whose game talks to `serverPort` (the server's own unless a link stands between).
    Player& AddPlayer(const std::string& address, int serverPort = 0) {
        auto player = std::make_unique<Player>();
        const std::filesystem::path home = folder / address;
        std::filesystem::create_directories(home);
        player->store = std::make_unique<engine::KeyValueStore>(home / "settings.json");
        player->save = std::make_unique<progression::SaveData>(*player->store);
        online::ServerConfig config = ClientConfig();
        if (serverPort) config.Port = serverPort;
        net = std::make_unique<online::OnlineServices>(*player->save, *player->store, config);
        EXPECT_TRUE(EmailSignIn(address).has_value());
        // The calls after signing in are over before the test goes on, so none of them crosses a link cut.
        EXPECT_TRUE(RunUntil([&] {
            return !net->Client.Connecting() && !net->Sync.Syncing() &&
                   engine::net::MainNetwork().InFlight() == 0;
        }));
        player->net = std::move(net);
        player->match = std::make_unique<MatchService>();
        player->match->Store = player->store.get();
        Wire(*player);
        players.push_back(std::move(player));
        return *players.back();
    }
    static void Wire(Player& p) {
        MatchService& m = *p.match;
        m.Net = &p.net->Client;
        m.OnLobby = [&p] {
            ++p.lobbies;
            if (p.match->Lobby()) p.lobbyHistory.push_back(*p.match->Lobby());
        };
        m.OnStart = [&p](const records::StartMsg& start) { p.starts.push_back(start); };
        m.OnCmd = [&p](const std::string& sender, const records::CmdMsg& cmd) {
            p.commands.emplace_back(sender, cmd);
        };
        m.OnState = [&p](const records::StateMsg& state) { p.states.push_back(state); };
        m.OnEnd = [&p](const records::EndMsg& end) { p.ends.push_back(end); };
        m.OnClosed = [&p](const std::string& reason) { p.closed.push_back(reason); };
        m.OnHostShouldStart = [&p] { ++p.shouldStart; };
    }

    // One frame of every game: time, routines, the network, the services' per-frame work.
    void Step(double seconds = 1.0 / 60) {
        engine::Time().Advance(seconds);
        engine::Routines().Tick();
        engine::net::MainNetwork().Poll();
        for (auto& p : players) {
            p->net->Update();
            p->match->Update();
        }
    }
    // Frames until the condition holds, for at most `seconds` of wall-clock time. Each frame is 1/60 s
    // of game time and lasts at least a millisecond, so the server's answers take a frame or two of game
    // time, as on a phone.
    bool Until(const std::function<bool()>& done, double seconds = 15) {
        const auto giveUp =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(long(seconds * 1000));
        while (!done()) {
            if (std::chrono::steady_clock::now() > giveUp) return false;
            Step();
            ::usleep(1000);
        }
        return true;
    }
    // As Until, with frames no faster than the wall clock: for a wait during which the game's own clock
    // runs a schedule (a rejoin's back-off) that must not outrun the server's answers on a busy machine.
    bool UntilPaced(const std::function<bool()>& done, double seconds = 15) {
        return Until(
            [&] {
                if (done()) return true;
                ::usleep(16000);
                return false;
            },
            seconds);
    }
    // Frames for `seconds` of game time.
    void Wait(double seconds) {
        for (double t = 0; t < seconds; t += 1.0 / 60) {
            Step();
            ::usleep(200);
        }
    }

    // `host` opens a room and every other player joins it by its code; all see everyone seated.
    void RoomOf(Player& host, std::vector<Player*> guests) {
        host.match->CreateRoom(host.OnFail());
        ASSERT_TRUE(Until([&] { return host.match->Players() == 1; })) << host.match->Status();
        const std::string code = host.match->Lobby()->code;
        for (Player* guest : guests) guest->match->JoinRoom(code, guest->OnFail());
        const int everyone = 1 + static_cast<int>(guests.size());
        ASSERT_TRUE(Until([&] {
            if (host.match->Players() != everyone) return false;
            for (Player* guest : guests)
                if (guest->match->Players() != everyone) return false;
            return true;
        }));
    }
    static records::StartMsg AStart(const Player& host, const Player& guest) {
        records::StartMsg start;
        start.level = 5;
        start.users = {host.UserId(), guest.UserId()};
        start.sides = {1, 2};
        start.names = {"Host", "Guest"};
        return start;
    }
};

TEST_F(MatchServiceTest, ARoomByCodeFillsItsSeatsAndCarriesTheBattleOnPastItsHost) {
    Player& a = AddPlayer("host@example.com");
    Player& b = AddPlayer("guest@example.com");
    a.match->CreateRoom(a.OnFail());
    EXPECT_EQ(a.match->Status(), MatchService::FindingRoom);
    ASSERT_TRUE(Until([&] { return a.match->Players() == 1; })) << a.match->Status();
    EXPECT_TRUE(a.match->InRoom());
    EXPECT_EQ(a.match->Status(), MatchService::InTheRoom);
    EXPECT_FALSE(a.match->IsQuick());
    EXPECT_TRUE(a.match->IsHost()) << "the room's opener sits in seat 0";
    EXPECT_EQ(a.match->Lobby()->code.size(), 6u);
    EXPECT_EQ(a.lobbies, 1);

    b.match->JoinRoom(a.match->Lobby()->code, b.OnFail());
    ASSERT_TRUE(Until([&] { return a.match->Players() == 2 && b.match->Players() == 2; }));
    EXPECT_EQ(a.SeatIds(), (std::vector<std::string>{a.UserId(), b.UserId()}));
    EXPECT_EQ(b.SeatIds(), a.SeatIds());
    EXPECT_FALSE(b.match->IsHost());
    EXPECT_EQ(a.lobbies, 2) << "the second seat filled: a new lobby";
    EXPECT_FALSE(a.match->Started());

    // Only the host starts, once; the start reaches everyone, the host included.
    b.match->SendStart(AStart(a, b));
    a.match->SendStart(AStart(a, b));
    a.match->SendStart(AStart(a, b));
    ASSERT_TRUE(Until([&] { return a.match->Started() && b.match->Started(); }));
    ASSERT_TRUE(Until([&] { return a.starts.size() == 1 && b.starts.size() == 1; }));
    Wait(0.2);
    EXPECT_EQ(a.starts.size(), 1u);
    EXPECT_EQ(b.starts[0].users, (std::vector<std::string>{a.UserId(), b.UserId()}));
    EXPECT_EQ(b.starts[0].names[1], "Guest");

    // Commands go to the host with their sender; snapshots and the end go from the host to the others.
    b.match->Send(MatchService::OpCmd, records::ToJsonText(records::CmdMsg{0, 3, 4, 0.5f}));
    records::StateMsg state;
    state.elapsed = 12.5f;
    state.owner = {1, 2, 0};
    a.match->Send(MatchService::OpState, records::ToJsonText(state));
    a.match->Send(MatchService::OpEnd, records::ToJsonText(records::EndMsg{2}));
    ASSERT_TRUE(Until([&] { return a.commands.size() == 1 && b.ends.size() == 1; }));
    EXPECT_EQ(a.commands[0].first, b.UserId());
    EXPECT_EQ(a.commands[0].second.from, 3);
    EXPECT_EQ(a.commands[0].second.to, 4);
    EXPECT_FLOAT_EQ(a.commands[0].second.share, 0.5f);
    ASSERT_EQ(b.states.size(), 1u) << "the snapshot came before the end";
    EXPECT_FLOAT_EQ(b.states[0].elapsed, 12.5f);
    EXPECT_EQ(b.states[0].owner, (std::vector<int>{1, 2, 0}));
    EXPECT_EQ(b.ends[0].winner, 2);
    EXPECT_TRUE(a.states.empty() && a.ends.empty() && b.commands.empty()) << "nobody hears their own";

    // The host leaving a started battle hands it to the next player; the last one out closes the room.
    a.match->Leave();
    EXPECT_FALSE(a.match->InRoom());
    EXPECT_FALSE(a.match->Lobby().has_value());
    EXPECT_EQ(a.match->Status(), "");
    ASSERT_TRUE(Until([&] { return b.match->IsHost(); }));
    EXPECT_TRUE(b.match->Started());
    EXPECT_EQ(b.SeatIds(), (std::vector<std::string>{b.UserId()}));
    EXPECT_TRUE(b.closed.empty());
    b.match->Leave();
    ASSERT_TRUE(Until([&] { return server->Social().Rooms().RoomCount() == 0; }));
    EXPECT_TRUE(a.closed.empty() && b.closed.empty());
    EXPECT_TRUE(a.failures.empty() && b.failures.empty());
}

TEST_F(MatchServiceTest, QuickMatchSeatsPlayersTogetherAndTheHostsCountdownStartsTheBattle) {
    Player& a = AddPlayer("quick-a@example.com");
    Player& b = AddPlayer("quick-b@example.com");
    a.match->QuickMatch(a.OnFail());
    ASSERT_TRUE(Until([&] { return a.match->Players() == 1; }));
    EXPECT_TRUE(a.match->IsQuick());
    EXPECT_EQ(a.match->AutoStartIn(), -1) << "no countdown for one player";
    b.match->QuickMatch(b.OnFail());
    ASSERT_TRUE(Until([&] { return a.match->Players() == 2 && b.match->Players() == 2; }));
    EXPECT_EQ(b.SeatIds(), (std::vector<std::string>{a.UserId(), b.UserId()})) << "the open room was filled";

    // Two players: the host's countdown runs from 20 s; the guest has none.
    EXPECT_NEAR(a.match->AutoStartIn(), MatchService::QuickStartDelay, 0.5);
    EXPECT_EQ(b.match->AutoStartIn(), -1);
    Wait(5);
    EXPECT_NEAR(a.match->AutoStartIn(), 15, 0.5);
    // Down to one player, the countdown stops; with two again it starts afresh.
    b.match->Leave();
    EXPECT_FALSE(b.match->InRoom());
    ASSERT_TRUE(Until([&] { return a.match->Players() == 1; }));
    EXPECT_EQ(a.match->AutoStartIn(), -1);
    b.match->QuickMatch(b.OnFail());
    ASSERT_TRUE(Until([&] { return a.match->Players() == 2; }));
    EXPECT_NEAR(a.match->AutoStartIn(), MatchService::QuickStartDelay, 0.5);
    Wait(19);
    EXPECT_EQ(a.shouldStart, 0);
    EXPECT_GT(a.match->AutoStartIn(), 0);
    Wait(1.5);
    EXPECT_EQ(a.shouldStart, 1) << "the time is up";
    EXPECT_EQ(b.shouldStart, 0);

    // A full room starts at once: the host's controller answers with the start, and the countdown is over.
    a.match->OnHostShouldStart = [&] {
        ++a.shouldStart;
        a.match->SendStart(AStart(a, b));
    };
    Player& c = AddPlayer("quick-c@example.com");
    Player& d = AddPlayer("quick-d@example.com");
    c.match->QuickMatch(c.OnFail());
    d.match->QuickMatch(d.OnFail());
    ASSERT_TRUE(Until([&] { return !d.starts.empty(); }));
    EXPECT_GE(a.shouldStart, 2);
    EXPECT_EQ(a.match->AutoStartIn(), -1);
    const int asked = a.shouldStart;
    ASSERT_TRUE(Until([&] { return a.match->Started(); }));
    Wait(1);
    EXPECT_EQ(a.shouldStart, asked) << "a started room asks no more";
    EXPECT_EQ(a.starts.size(), 1u);
}

TEST_F(MatchServiceTest, AQuickRoomWaitsForAnAwaySeatAndAStartRefusedMeanwhileIsShownAndSentAgain) {
    Player& a = AddPlayer("patient-host@example.com");
    CutLink link(port);
    Player& b = AddPlayer("phone-call@example.com", link.Port());
    a.match->QuickMatch(a.OnFail());
    ASSERT_TRUE(Until([&] { return a.match->Players() == 1; }));
    b.match->QuickMatch(b.OnFail());
    ASSERT_TRUE(Until([&] { return a.match->Players() == 2 && a.match->AutoStartIn() > 0; }));

    // The guest goes away: no countdown while its seat is held. Its game tries to come back on its
    // back-off meanwhile, which paced frames keep from running through while the server answers.
    link.Refuse(true);
    link.Cut();
    ASSERT_TRUE(UntilPaced([&] { return a.match->AnyAway(); }));
    Step();
    EXPECT_EQ(a.match->AutoStartIn(), -1);
    EXPECT_EQ(a.shouldStart, 0);

    // A start sent meanwhile is refused; the host reads why and may send again.
    a.match->SendStart(AStart(a, b));
    ASSERT_TRUE(UntilPaced([&] { return !a.match->StartRefusal().empty(); }));
    EXPECT_EQ(a.match->StartRefusal(), "Wait until every player is back");
    EXPECT_EQ(a.match->Status(), "Wait until every player is back");
    EXPECT_FALSE(a.match->Started());

    // Back: the refusal is over and the countdown runs afresh, then starts the battle.
    link.Refuse(false);
    ASSERT_TRUE(Until([&] { return !a.match->AnyAway() && !b.match->Reconnecting(); }, 30));
    Step();
    EXPECT_EQ(a.match->StartRefusal(), "");
    EXPECT_NEAR(a.match->AutoStartIn(), MatchService::QuickStartDelay, 0.5);
    a.match->OnHostShouldStart = [&] {
        ++a.shouldStart;
        a.match->SendStart(AStart(a, b));
    };
    Wait(MatchService::QuickStartDelay + 0.5);
    ASSERT_TRUE(Until([&] { return a.match->Started() && b.starts.size() == 1; }));
    EXPECT_EQ(a.shouldStart, 1);
}

TEST_F(MatchServiceTest, RefusalsReachTheStatusAndTheFailureCallback) {
    Player& a = AddPlayer("refused@example.com");
    struct Case {
        std::string code, message;
    };
    for (const Case& c : std::vector<Case>{{"000000", "No room has the code 000000"},
                                           {"12345", "Room codes have 6 digits"}}) {
        a.failures.clear();
        a.match->JoinRoom(c.code, a.OnFail());
        ASSERT_TRUE(Until([&] { return !a.failures.empty(); })) << c.code;
        EXPECT_EQ(a.failures, (std::vector<std::string>{c.message}));
        EXPECT_EQ(a.match->Status(), c.message);
        EXPECT_FALSE(a.match->InRoom());
    }

    // No session: refused before any request.
    a.net->Client.ForgetSignIn();
    a.failures.clear();
    a.match->QuickMatch(a.OnFail());
    EXPECT_EQ(a.failures, (std::vector<std::string>{MatchService::SignInFirst}));

    // A room operation the player walked away from joins nothing when its answer comes.
    Player& b = AddPlayer("walked-away@example.com");
    b.match->CreateRoom(b.OnFail());
    b.match->Leave();
    ASSERT_TRUE(Until([&] { return engine::net::MainNetwork().InFlight() == 0; }));
    Wait(0.5);
    EXPECT_FALSE(b.match->InRoom());
    EXPECT_TRUE(b.failures.empty());
}

TEST_F(MatchServiceTest, RelayedTextsAreReadInEveryFormTheServerMayWriteThem) {
    Player& a = AddPlayer("forms@example.com");
    a.match->CreateRoom(a.OnFail());
    ASSERT_TRUE(Until([&] { return a.match->Players() == 1; }));
    const std::string id = a.match->MatchId().value_or("");
    auto data = [](const std::string& matchId, const std::string& op, const std::string& base64) {
        return R"({"match_data":{"match_id":")" + matchId + R"(","presence":{"user_id":"u1"},"op_code":)" +
               op + R"(,"data":")" + base64 + R"("}})";
    };
    const std::string end = engine::Base64Encode(R"({"winner":3})");
    struct Case {
        std::string text;
        size_t ends;
    };
    for (const Case& c : std::vector<Case>{
             {data(id, "5", end), 1},                             // the op code as a number
             {data(id, R"("5")", end), 1},                        // and as a string
             {data(id, " \n\"5\"", end), 1},                      // after white space
             {data(id, R"("99999999999")", end), 0},              // no op code an int holds
             {data("another-match.brakmoor", R"("5")", end), 0},  // another room's
             {data(id, R"("5")", "not*base64"), 0},
             {data(id, R"("9")", end), 0},  // an op code this game does not know
             {data(id, R"("7")", ""), 0},   // a goodbye is nothing to the game
             {"not json", 0},
             {"", 0},
         }) {
        a.ends.clear();
        a.match->Handle(c.text);
        EXPECT_EQ(a.ends.size(), c.ends) << c.text;
        if (!a.ends.empty()) {
            EXPECT_EQ(a.ends[0].winner, 3);
        }
    }

    // A payload that is no record is logged, and the service goes on.
    engine::Log::SetFile(folder / "log.txt");
    a.ends.clear();
    a.match->Handle(data(id, R"("5")", engine::Base64Encode("[1,2]")));
    EXPECT_TRUE(a.ends.empty());
    std::ifstream log(folder / "log.txt");
    std::stringstream lines;
    lines << log.rdbuf();
    EXPECT_NE(lines.str().find("warning: Bad room message 5: "), std::string::npos) << lines.str();
    EXPECT_TRUE(a.match->InRoom());

    // The room's closing without a reason.
    a.match->Handle(data(id, R"("6")", engine::Base64Encode("{}")));
    EXPECT_EQ(a.closed, (std::vector<std::string>{MatchService::RoomClosed}));
    EXPECT_FALSE(a.match->InRoom());
    EXPECT_FALSE(a.match->Lobby().has_value());
}

TEST_F(MatchServiceTest, ASocketCutInTheLobbyRejoinsItsSeat) {
    Player& a = AddPlayer("steady@example.com");
    CutLink link(port);
    Player& b = AddPlayer("shaky@example.com", link.Port());
    RoomOf(a, {&b});
    const int heard = b.lobbies;
    link.Cut();
    ASSERT_TRUE(Until([&] { return b.match->Reconnecting(); }));
    EXPECT_EQ(b.match->Status(), MatchService::ReconnectingStatus);
    EXPECT_GT(b.lobbies, heard) << "the lobby screen hears that a rejoin runs";
    EXPECT_TRUE(b.match->InRoom());
    ASSERT_TRUE(Until([&] { return !b.match->Reconnecting(); }));
    EXPECT_EQ(b.match->Status(), MatchService::InTheRoom);
    ASSERT_TRUE(Until([&] { return a.lobbyHistory.size() >= 2 && !a.Away(b.UserId()); }));
    EXPECT_TRUE(a.SawAway(b.UserId())) << "the server held the seat meanwhile";
    EXPECT_EQ(a.SeatIds(), (std::vector<std::string>{a.UserId(), b.UserId()})) << "back in the same seat";
    EXPECT_TRUE(b.closed.empty());
    EXPECT_TRUE(b.failures.empty());

}

TEST_F(MatchServiceTest, ABattlesSeatIsRejoinedAfterACutAndAfterARestartAndGivenUpOnlyWhenTheRoomIsGone) {
    Player& a = AddPlayer("battle-host@example.com");
    CutLink link(port);
    Player& b = AddPlayer("battle-guest@example.com", link.Port());
    RoomOf(a, {&b});
    a.match->SendStart(AStart(a, b));
    ASSERT_TRUE(Until([&] { return b.starts.size() == 1 && b.match->Started(); }));
    EXPECT_EQ(b.store->GetString(MatchService::BattleKey), b.match->MatchId().value_or("?"))
        << "the running battle is remembered";
    auto snapshot = [&](float elapsed) {
        records::StateMsg st;
        st.elapsed = elapsed;
        a.match->Send(MatchService::OpState, records::StateText(st));
    };
    snapshot(1);
    ASSERT_TRUE(Until([&] { return b.states.size() == 1; }));

    // Cut in battle: "Reconnecting..." and back on the seat; the battle goes on from the host's last
    // snapshot, and the start the server gives again is no second battle.
    link.Cut();
    ASSERT_TRUE(Until([&] { return b.match->Reconnecting(); }));
    EXPECT_EQ(b.match->Status(), MatchService::ReconnectingBattle);
    snapshot(2);
    ASSERT_TRUE(Until([&] { return !b.match->Reconnecting() && b.states.size() >= 2; }));
    EXPECT_EQ(b.states.back().elapsed, 2);
    EXPECT_EQ(b.starts.size(), 1u);
    EXPECT_TRUE(b.closed.empty());

    // The game is killed and started again on the same data: it goes straight back into the battle,
    // which it builds from the kept start and the last snapshot.
    const std::string guestId = b.UserId();
    b.match.reset();
    b.match = std::make_unique<MatchService>();
    Wire(b);
    b.match->Store = b.store.get();
    ASSERT_TRUE(Until([&] { return a.Away(guestId); }));
    snapshot(3);
    b.starts.clear();
    b.states.clear();
    ASSERT_TRUE(b.match->HasBattleToRejoin());
    b.match->RejoinBattle(b.OnFail());
    EXPECT_EQ(b.match->Status(), MatchService::RejoiningBattle);
    ASSERT_TRUE(Until([&] { return b.starts.size() == 1 && !b.states.empty(); }));
    EXPECT_EQ(b.states.back().elapsed, 3);
    EXPECT_EQ(b.starts[0].users, AStart(a, b).users);
    EXPECT_TRUE(b.match->Started());
    EXPECT_FALSE(b.match->HasBattleToRejoin()) << "in it again";

    // Cut while the room goes: the rejoin keeps trying until the server says the seat is gone.
    link.Refuse(true);
    link.Cut();
    ASSERT_TRUE(Until([&] { return b.match->Reconnecting(); }));
    server->Social().Rooms().CloseAll("The server is going down");
    Wait(1);
    EXPECT_TRUE(b.closed.empty());
    link.Refuse(false);
    ASSERT_TRUE(Until([&] { return !b.closed.empty(); }, 30));
    EXPECT_EQ(b.closed, (std::vector<std::string>{MatchService::LostConnection}));
    EXPECT_FALSE(b.match->InRoom());
    EXPECT_FALSE(b.match->HasBattleToRejoin()) << "a gone battle is forgotten";
    EXPECT_TRUE(b.failures.empty());
}

TEST_F(MatchServiceTest, ARejoinTriesOnTheBackOffListAndThenGivesTheRoomUp) {
    Player& a = AddPlayer("waiting@example.com");
    CutLink link(port);
    Player& b = AddPlayer("gone@example.com", link.Port());
    RoomOf(a, {&b});
    link.Refuse(true);
    int seen = link.Taken();
    link.Cut();
    ASSERT_TRUE(Until([&] { return b.match->Reconnecting(); }));
    const double lostAt = engine::Time().RealTime();
    std::vector<double> attempts;
    ASSERT_TRUE(Until(
        [&] {
            if (link.Taken() > seen) {
                seen = link.Taken();
                attempts.push_back(engine::Time().RealTime());
            }
            return !b.closed.empty();
        },
        60));
    EXPECT_EQ(b.closed, (std::vector<std::string>{MatchService::RejoinGaveUp}));
    EXPECT_FALSE(b.match->InRoom());
    EXPECT_FALSE(b.match->Reconnecting());
    // Each wait follows the end of the attempt before, which a refused connection ends within a frame or
    // two. An attempt never comes early; on a busy machine the refusal and the frames that see it may
    // come late, so a late attempt is only bounded.
    const std::vector<double> delays{0.5, 1, 2, 3, 5, 5, 8, 10};
    ASSERT_EQ(attempts.size(), delays.size());
    double previous = lostAt;
    for (size_t i = 0; i < attempts.size(); ++i) {
        EXPECT_GE(attempts[i] - previous, delays[i] - 0.05) << "attempt " << i + 1;
        EXPECT_LE(attempts[i] - previous, delays[i] + 1.0) << "attempt " << i + 1;
        previous = attempts[i];
    }
    EXPECT_TRUE(a.Away(b.UserId())) << "the server holds the seat a while longer";
}

}  // namespace
}  // namespace onlinetest
