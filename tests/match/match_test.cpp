// Online matches end to end: real game processes (headless, paced to the wall clock, driven by play-test
// scripts) meet in a Quick Match room of the real server on a loopback port and play to the result.
#include <sys/wait.h>

#include <algorithm>
#include <csignal>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "game_processes.h"
#include "server/config.h"
#include "server/game_server.h"
#include "server/secrets.h"

namespace match_test {
namespace {

using namespace std::chrono_literals;

class MatchEndToEnd : public GameProcesses {
  protected:
    server::ServerConfig config;
    std::unique_ptr<server::GameServer> server;
    int port = 0;

    void SetUp() override {
        GameProcesses::SetUp();
        config.port = 0;
        config.threads = 2;
        config.data = folder / "server";
        ASSERT_EQ(server::ValidateConfig(config), "");
        ASSERT_EQ(server::EnsureSecrets(config), "");
        server = std::make_unique<server::GameServer>(config);
        port = server->Start();
    }

    void StopServers() override {
        if (server) server->Stop();
    }

    void SignUp(int index) { GameProcesses::SignUp(index, port, config.data / "outbox"); }

    size_t Rooms() { return server->Social().Rooms().RoomCount(); }

    // The seats taken in the open quick room: 0 before it opens, -1 once it is full or started.
    int QuickSeats() {
        const auto listings = server->Social().Rooms().Listings();
        return listings.empty() ? 0 : listings.front().quickSeats;
    }

    // `seen` players from `first` on saw the match through: each has the winner of the first on its
    // result screen and its points in the save; the room is gone.
    void ExpectResults(int seen, int first = 0) {
        const std::string winner = Read(players[first], "end.json")["winner"];
        for (int i = first; i < first + seen; ++i) {
            const engine::Json end = Read(players[i], "end.json");
            EXPECT_EQ(end["state"], "Result") << players[i].name;
            EXPECT_EQ(end["winner"], winner) << players[i].name;
            EXPECT_EQ(end["endReason"], "");
            const bool won = end["me"] == winner;
            EXPECT_EQ(end["victory"], won) << players[i].name;
            EXPECT_EQ(end["points"], won ? 200 : 40) << players[i].name;
            const std::string texts = Texts(Read(players[i], "end-ui.json"));
            EXPECT_NE(texts.find(won ? "You are the last commander standing!" : "The winner is "),
                      std::string::npos)
                << texts;
            EXPECT_NE(texts.find(won ? "Points earned: 200" : "Points earned: 40"), std::string::npos) << texts;
        }
        EXPECT_TRUE(WaitFor([&] { return Rooms() == 0; }, 10s)) << "the room is gone";
    }

    // Every player in the room, the first one first so that it hosts.
    void EnterQuickMatch(const std::vector<std::string>& scripts) {
        for (size_t i = 0; i < players.size(); ++i) {
            Player& p = players[i];
            Launch(p, IntoQuickMatch(p) + scripts[i], port);
            // The host opens the room and the others find it, each seated before the next comes: seats
            // go in the order of joining, and the tests name who hosts when the host goes.
            const int seated = static_cast<int>(i) + 1;
            ASSERT_TRUE(WaitFor([&] { return QuickSeats() >= seated || QuickSeats() < 0; }, 60s)) << Output(p);
        }
    }
};

TEST_F(MatchEndToEnd, FourGamesPlayAMatchToItsEnd) {
    for (int i = 0; i < 4; ++i) ASSERT_NO_FATAL_FAILURE(SignUp(i));
    const std::string mid = "wait 10\nstate ";
    EnterQuickMatch({
        // The host ends the match its own way once everyone has looked.
        mid + players[0].File("mid.json") + "\nwait 2\ntake-island\n" + ToTheResult(players[0]),
        // The second player builds walls on its castle, selected at the start.
        "tap-node Btn_Walls\n" + mid + players[1].File("mid.json") + "\n" + ToTheResult(players[1]),
        mid + players[2].File("mid.json") + "\n" + ToTheResult(players[2]),
        // The fourth leaves from the pause menu.
        "wait 3\nkey Escape\nwait 0.5\ntap-node Btn_Home\nwait 1\nstate " + players[3].File("left.json") +
            "\nquit\n",
    });
    ASSERT_TRUE(AllEnded(400)) << Output(players[0]);
    for (const Player& p : players) EXPECT_EQ(p.status, 0) << p.name << ": " << Output(p);

    // The host's start reached everyone: one island, a side each (seats go in the order of joining).
    const engine::Json hostStart = Read(players[0], "start.json");
    EXPECT_TRUE(hostStart["host"]);
    std::vector<std::string> sides;
    for (const Player& p : players) {
        const engine::Json start = Read(p, "start.json");
        EXPECT_TRUE(start["multiplayer"]) << p.name;
        ASSERT_EQ(start["sectors"].size(), hostStart["sectors"].size()) << p.name;
        for (size_t i = 0; i < start["sectors"].size(); ++i) {
            EXPECT_EQ(start["sectors"][i]["owner"], hostStart["sectors"][i]["owner"]) << p.name;
            EXPECT_EQ(start["sectors"][i]["kind"], hostStart["sectors"][i]["kind"]) << p.name;
        }
        EXPECT_EQ(start["humanMask"], 0b11110) << p.name;
        sides.push_back(start["me"].get<std::string>());
    }
    EXPECT_EQ(sides[0], "Player");
    std::vector<std::string> sorted = sides;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (std::vector<std::string>{"Orange", "Player", "Purple", "Red"}));

    // The second player's walls went up on the host and show on every screen; the leaver's side is a
    // bot's on every screen.
    const std::vector<std::string> owners = {"Neutral", "Player", "Red", "Orange", "Purple"};
    const int leaverBit = 1 << (std::find(owners.begin(), owners.end(), sides[3]) - owners.begin());
    int castle = -1;
    const engine::Json secondStart = Read(players[1], "start.json");
    for (const auto& s : secondStart["sectors"])
        if (s["owner"] == sides[1] && s["kind"] == 1) castle = s["id"];
    ASSERT_GE(castle, 0);
    for (int i = 0; i < 3; ++i) {
        const engine::Json mid = Read(players[i], "mid.json");
        EXPECT_GE(mid["sectors"][castle]["walls"].get<int>(), 1) << players[i].name;
        EXPECT_EQ(mid["humanMask"].get<int>(), 0b11110 & ~leaverBit) << players[i].name;
    }
    EXPECT_EQ(Read(players[3], "left.json")["multiplayer"], false);

    ExpectResults(3);
}

TEST_F(MatchEndToEnd, TwoGamesPlayAMatchToItsEnd) {
    for (int i = 0; i < 2; ++i) ASSERT_NO_FATAL_FAILURE(SignUp(i));
    // The two-seat room starts after the host's countdown; the host then ends the match.
    EnterQuickMatch({"wait 2\ntake-island\n" + ToTheResult(players[0]), ToTheResult(players[1])});
    ASSERT_TRUE(AllEnded(200)) << Output(players[0]);
    for (const Player& p : players) EXPECT_EQ(p.status, 0) << p.name << ": " << Output(p);
    EXPECT_EQ(Read(players[0], "end.json")["winner"], "Player");
    EXPECT_NE(Texts(Read(players[1], "end-ui.json")).find("The winner is " + players[0].name), std::string::npos)
        << "the winner by commander name";
    ExpectResults(2);
}

TEST_F(MatchEndToEnd, AGuestKilledMidBattleGoesStraightBackInWhenStartedAgainAndIsPaid) {
    for (int i = 0; i < 2; ++i) ASSERT_NO_FATAL_FAILURE(SignUp(i));
    // The host plays on until the guest is back, then ends the match.
    const std::string back = players[1].File("back.json");
    EnterQuickMatch({"wait-file " + back + " 180\nwait 2\ntake-island\n" + ToTheResult(players[0]),
                     "wait 600\nquit\n"});
    ASSERT_TRUE(WaitFor([&] { return fs::exists(players[1].dir / "start.json"); }, 120s)) << Output(players[1]);
    ::kill(players[1].pid, SIGKILL);
    ::waitpid(players[1].pid, nullptr, 0);
    players[1].pid = -1;
    // Started again: from the title straight back into the running battle, with no tap.
    Launch(players[1], "wait-online 60\nwait-state Playing 60\nstate " + back + "\n" + ToTheResult(players[1]),
           port);
    ASSERT_TRUE(AllEnded(300)) << Output(players[1]);
    for (const Player& p : players) EXPECT_EQ(p.status, 0) << p.name << ": " << Output(p);
    const engine::Json again = Read(players[1], "back.json");
    EXPECT_TRUE(again["multiplayer"]);
    EXPECT_EQ(again["me"], Read(players[1], "start.json")["me"]) << "the same side as before";
    ExpectResults(2);
}

TEST_F(MatchEndToEnd, WhenTheHostIsKilledTheNextPlayerRunsTheBattleToItsEndAndEveryoneLeftIsPaid) {
    for (int i = 0; i < 3; ++i) ASSERT_NO_FATAL_FAILURE(SignUp(i));
    EnterQuickMatch({"wait 600\nquit\n", ToTheResult(players[1]), ToTheResult(players[2])});
    for (const Player& p : players)
        ASSERT_TRUE(WaitFor([&] { return fs::exists(p.dir / "start.json"); }, 120s)) << Output(p);
    // Seats go in the order of joining, Red's second: the seat that takes over when the host goes. Its
    // game is started again with a script that waits to host and then ends the battle.
    int next = 1;
    while (next < 3 && Read(players[next], "start.json")["me"] != "Red") ++next;
    ASSERT_LT(next, 3);
    Player& heir = players[next];
    ::kill(heir.pid, SIGKILL);
    ::waitpid(heir.pid, nullptr, 0);
    heir.pid = -1;
    Launch(heir,
           "wait-online 60\nwait-state Playing 60\nstate " + heir.File("back.json") + "\nwait-host 120\nstate " +
               heir.File("host.json") + "\nwait 2\ntake-island\n" + ToTheResult(heir),
           port);
    ASSERT_TRUE(WaitFor([&] { return fs::exists(heir.dir / "back.json"); }, 120s)) << Output(heir);
    ::kill(players[0].pid, SIGKILL);
    ::waitpid(players[0].pid, nullptr, 0);
    players[0].pid = -1;
    ASSERT_TRUE(AllEnded(240)) << Output(heir);
    for (int i = 1; i < 3; ++i) EXPECT_EQ(players[i].status, 0) << players[i].name << ": " << Output(players[i]);
    const engine::Json took = Read(heir, "host.json");
    EXPECT_TRUE(took["host"]);
    EXPECT_EQ(took["me"], "Red");
    ExpectResults(2, 1);
}

}  // namespace
}  // namespace match_test
