// Online matches over real impaired links: each game in a network namespace of its own, joined to the
// server's namespace by a link that tools/netlab.sh delays, thins and cuts. The server runs in this
// process, which moves into the server's namespace before it starts a thread, so the server's threads
// and the sign-ups live there too; the games are started behind their links with `ip netns exec`.
#include <fcntl.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "game_processes.h"
#include "server/config.h"
#include "server/game_server.h"
#include "server/secrets.h"
#include "support/netlab.h"

namespace match_test {
namespace {

using namespace std::chrono_literals;

// The lab's own name, so that it never meets another lab on the same machine.
const std::string Lab = "bmt" + std::to_string(::getpid());

using test_support::Shell;

class NetlabMatch : public GameProcesses {
  protected:
    server::ServerConfig config;
    std::unique_ptr<server::GameServer> server;
    int port = 0;
    int home = -1;  // this process's own network namespace, to go back to
    bool labUp = false;

    std::string Netlab(const std::string& args) {
        return test_support::NetlabCommand(Lab, folder / "netlab", args);
    }
    void Link(const std::string& args) { ASSERT_EQ(Shell(Netlab(args) + " >/dev/null"), 0) << args; }

    void SetUp() override {
        GameProcesses::SetUp();
        if (std::string why = test_support::NoPrivateNetwork(Lab + "probe"); !why.empty())
            GTEST_SKIP() << "no private network: " << why;
        test_support::SweepAbandonedLabs("bmt", folder);
        ASSERT_EQ(Shell(Netlab("up 4") + " >/dev/null"), 0);
        labUp = true;
        home = ::open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC);
        ASSERT_TRUE(test_support::EnterNetworkNamespace(Lab + "srv"));
        config.port = 0;
        config.threads = 2;
        config.bind = "0.0.0.0";  // the lab's bridge for the games, loopback for the sign-ups
        config.server_key = serverKey = "netlab-test-key";
        config.data = folder / "server";
        ASSERT_EQ(server::ValidateConfig(config), "");
        ASSERT_EQ(server::EnsureSecrets(config), "");
        server = std::make_unique<server::GameServer>(config);
        port = server->Start();
        serverAddress = "10.99.0.1";
    }

    void StopServers() override {
        if (server) server->Stop();
        server.reset();
        if (home >= 0) {
            ::setns(home, CLONE_NEWNET);
            ::close(home);
        }
        if (labUp) Shell(Netlab("down") + " >/dev/null 2>&1");
    }

    size_t Rooms() { return server->Social().Rooms().RoomCount(); }
    void SignUp(int index) {
        GameProcesses::SignUp(index, port, config.data / "outbox");
        players.back().netns = Lab + "c" + std::to_string(index + 1);
    }
    void Kill(Player& p) {
        ::kill(p.pid, SIGKILL);
        ::waitpid(p.pid, nullptr, 0);
        p.pid = -1;
    }
};

TEST_F(NetlabMatch, FourGamesOnMobileLinksPlayThroughACutARestartAndTheHostsLossToAPaidEnd) {
    for (int i = 0; i < 4; ++i) ASSERT_NO_FATAL_FAILURE(SignUp(i));
    // 150 ms +- 50 ms round trips with 2 % of them losing a packet, on every link.
    for (int k = 1; k <= 4; ++k) {
        ASSERT_NO_FATAL_FAILURE(Link("delay " + std::to_string(k) + " 75 25"));
        ASSERT_NO_FATAL_FAILURE(Link("loss " + std::to_string(k) + " 1"));
    }
    // The host is cut off for good mid-battle (its game is ended at the close); the others play on.
    Launch(players[0], IntoQuickMatch(players[0]) + "wait 900\nquit\n", port);
    ASSERT_TRUE(WaitFor([&] { return Rooms() == 1; }, 90s)) << Output(players[0]);
    for (int i = 1; i < 4; ++i)
        Launch(players[i], IntoQuickMatch(players[i]) + ToTheResult(players[i]), port);
    for (const Player& p : players)
        ASSERT_TRUE(WaitFor([&] { return fs::exists(p.dir / "start.json"); }, 150s)) << Output(p);
    // Seats go in the order of joining, Red's second: the seat that takes over when the host goes.
    int next = 1;
    while (next < 4 && Read(players[next], "start.json")["me"] != "Red") ++next;
    ASSERT_LT(next, 4);
    const int tunnel = next == 1 ? 2 : 1;

    // A guest in a tunnel for 10 s.
    ASSERT_NO_FATAL_FAILURE(Link("cut " + std::to_string(tunnel + 1) + " on"));
    std::this_thread::sleep_for(10s);
    ASSERT_NO_FATAL_FAILURE(Link("cut " + std::to_string(tunnel + 1) + " off"));
    // The next seat's game is killed and started again: back in its seat, it takes the battle over when
    // the host's link goes for good, and ends it.
    Player& heir = players[next];
    Kill(heir);
    const std::string back = heir.File("back.json");
    Launch(heir,
           "wait-online 90\nwait-state Playing 120\nstate " + back + "\nwait-host 150\nstate " +
               heir.File("host.json") + "\nwait 3\ntake-island\n" + ToTheResult(heir),
           port);
    ASSERT_TRUE(WaitFor([&] { return fs::exists(back); }, 150s)) << Output(heir);
    ASSERT_NO_FATAL_FAILURE(Link("cut 1 on"));

    for (int i = 1; i < 4; ++i)
        ASSERT_TRUE(WaitFor([&] { return fs::exists(players[i].dir / "end-ui.json"); }, 200s))
            << players[i].name << ": " << Output(players[i]);
    Kill(players[0]);
    ASSERT_TRUE(AllEnded(60));
    for (int i = 1; i < 4; ++i)
        EXPECT_EQ(players[i].status, 0) << players[i].name << ": " << Output(players[i]);
    EXPECT_TRUE(Read(heir, "host.json")["host"]);
    EXPECT_TRUE(Read(heir, "back.json")["multiplayer"]);
    EXPECT_EQ(Read(heir, "back.json")["me"], "Red") << "the same side after the restart";

    const std::string winner = Read(heir, "end.json")["winner"];
    for (int i = 1; i < 4; ++i) {
        const engine::Json end = Read(players[i], "end.json");
        EXPECT_EQ(end["state"], "Result") << players[i].name;
        EXPECT_EQ(end["endReason"], "") << players[i].name;
        EXPECT_EQ(end["winner"], winner) << players[i].name;
        EXPECT_EQ(end["points"], end["me"] == winner ? 200 : 40) << players[i].name;
        EXPECT_EQ(SavedIn(players[i].dir).totalPoints, end["me"] == winner ? 200 : 40) << players[i].name;
    }
    EXPECT_TRUE(WaitFor([&] { return Rooms() == 0; }, 60s)) << "the room is gone";
}

}  // namespace
}  // namespace match_test
