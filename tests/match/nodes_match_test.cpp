// The game against two server nodes that share one PostgreSQL database and one Redis, as behind a load
// balancer: a player's stored session and cloud save go with them from node to node, and a host on one
// node plays a match with a guest on the other.
#include <array>
#include <chrono>
#include <memory>
#include <string>

#include "game_processes.h"
#include "server/config.h"
#include "server/game_server.h"
#include "server/net/redis_client.h"
#include "server/secrets.h"
#include "support/postgres/postgres_cluster.h"
#include "support/private_redis.h"

namespace match_test {
namespace {

using namespace std::chrono_literals;

enum NodeIndex { A, B };

class GameOnTwoNodes : public GameProcesses {
  protected:
    std::unique_ptr<test_support::TestDatabase> database;
    std::array<server::ServerConfig, 2> configs;
    std::array<std::unique_ptr<server::GameServer>, 2> nodes;
    std::array<int, 2> ports{};

    void SetUp() override {
        GameProcesses::SetUp();
        std::string redis;
        try {
            database = std::make_unique<test_support::TestDatabase>();
            redis = test_support::PrivateRedis::Get().Url();
        } catch (const std::exception& e) {
            FAIL() << e.what();
        }
        for (int i : {A, B}) {
            server::ServerConfig& c = configs[i];
            c.node = i == A ? "a" : "b";
            c.port = 0;
            c.threads = 2;
            c.data = folder / ("node-" + c.node);
            c.database = database->Url();
            c.database_connections = 4;
            c.redis = redis;
            // Every node of a shared database is given the same keys.
            c.session_key = "nodes-session-key";
            c.refresh_key = "nodes-refresh-key";
            c.code_key = "nodes-code-key";
            ASSERT_EQ(server::ValidateConfig(c), "");
            ASSERT_EQ(server::EnsureSecrets(c), "");
            nodes[i] = std::make_unique<server::GameServer>(c);
            ports[i] = nodes[i]->Start();
        }
    }

    void StopServers() override {
        for (auto& node : nodes)
            if (node) node->Stop();
    }

    void SignIn(const fs::path& dir, const std::string& address, const std::string& name, NodeIndex node) {
        GameProcesses::SignIn(dir, address, name, ports[node], configs[node].data / "outbox");
    }
    void SignUp(int index, NodeIndex node) {
        GameProcesses::SignUp(index, ports[node], configs[node].data / "outbox");
    }

    size_t Rooms(NodeIndex node) { return nodes[node]->Social().Rooms().RoomCount(); }

    // The open quick rooms the nodes list in Redis for one another.
    static long long ListedQuickRooms() {
        server::RedisConnection redis(*server::ParseRedisUrl(test_support::PrivateRedis::Get().Url()));
        auto count = redis.Command({"ZCARD", "brakmoor:quick"});
        return count ? count->number : 0;
    }
};

// The campaign's next level from the title, won at once, with its result in the cloud before the game quits.
std::string WinTheNextLevel(const Player& p, const std::string& node) {
    return "wait-online 60\ntap-node Btn_PLAY\nwait-state Playing 30\nstate " +
           p.File("start-" + node + ".json") + "\ntake-island\nwait-state Result 60\nwait-synced 30\nstate " +
           p.File("end-" + node + ".json") + "\nquit\n";
}

TEST_F(GameOnTwoNodes, APlayersSessionAndCloudSaveGoFromNodeToNode) {
    const std::string address = "roamer@example.com";
    players.push_back({folder / "phone", "Roamer"});
    Player& phone = players[0];
    ASSERT_NO_FATAL_FAILURE(SignIn(phone.dir, address, phone.name, A));

    // The first level, won on node A.
    Launch(phone, WinTheNextLevel(phone, "a"), ports[A]);
    ASSERT_TRUE(AllEnded(120)) << Output(phone);
    ASSERT_EQ(phone.status, 0) << Output(phone);
    EXPECT_EQ(Read(phone, "start-a.json")["level"], 1);
    const engine::Json wonOnA = Read(phone, "end-a.json");
    EXPECT_EQ(wonOnA["victory"], true);
    EXPECT_EQ(wonOnA["level"], 1) << "the won level stays on screen behind its result";
    EXPECT_EQ(wonOnA["savedLevel"], 2);
    const progression::SaveData afterA = SavedIn(phone.dir);
    ASSERT_GT(afterA.totalPoints, 0);

    // Another machine signing in on node B is given that progress from the cloud.
    ASSERT_NO_FATAL_FAILURE(SignIn(folder / "tablet", address, "", B));
    const progression::SaveData tablet = SavedIn(folder / "tablet");
    EXPECT_EQ(tablet.playerName, "Roamer");
    EXPECT_EQ(tablet.level, 2);
    EXPECT_EQ(tablet.totalPoints, afterA.totalPoints);

    // The phone's stored session, refreshed last by node A, is taken by node B, which stores the next win.
    Launch(phone, WinTheNextLevel(phone, "b"), ports[B]);
    ASSERT_TRUE(AllEnded(120)) << Output(phone);
    ASSERT_EQ(phone.status, 0) << Output(phone);
    EXPECT_EQ(Read(phone, "start-b.json")["level"], 2);
    EXPECT_EQ(Read(phone, "end-b.json")["savedLevel"], 3);
    const progression::SaveData afterB = SavedIn(phone.dir);
    EXPECT_GT(afterB.totalPoints, afterA.totalPoints);

    // What node B stored is what node A serves a third machine.
    ASSERT_NO_FATAL_FAILURE(SignIn(folder / "laptop", address, "", A));
    const progression::SaveData laptop = SavedIn(folder / "laptop");
    EXPECT_EQ(laptop.level, 3);
    EXPECT_EQ(laptop.totalPoints, afterB.totalPoints);
}

TEST_F(GameOnTwoNodes, AHostOnNodeAAndAGuestOnNodeBPlayAMatch) {
    ASSERT_NO_FATAL_FAILURE(SignUp(0, A));
    ASSERT_NO_FATAL_FAILURE(SignUp(1, B));
    Player& host = players[0];
    Player& guest = players[1];
    // The host looks after the guest's walls have gone up on its island, then takes the island.
    Launch(host,
           IntoQuickMatch(host) + "wait 5\nstate " + host.File("mid.json") + "\nwait 1\ntake-island\n" +
               ToTheResult(host),
           ports[A]);
    ASSERT_TRUE(WaitFor([&] { return Rooms(A) == 1; }, 60s)) << Output(host);
    // Node B finds the room among those node A lists.
    ASSERT_TRUE(WaitFor([] { return ListedQuickRooms() == 1; }, 10s));
    // The guest builds walls on its castle, selected at the start: a command to the host.
    Launch(guest,
           IntoQuickMatch(guest) + "tap-node Btn_Walls\nwait 3\nstate " + guest.File("mid.json") + "\n" +
               ToTheResult(guest),
           ports[B]);
    ASSERT_TRUE(AllEnded(200)) << Output(host) << Output(guest);
    for (const Player& p : players) EXPECT_EQ(p.status, 0) << p.name << ": " << Output(p);
    EXPECT_EQ(Rooms(B), 0u) << "the guest's node kept no room of its own";

    // One island for both, the host's start having reached the guest through node B.
    const engine::Json hostStart = Read(host, "start.json"), guestStart = Read(guest, "start.json");
    EXPECT_TRUE(hostStart["host"]);
    EXPECT_FALSE(guestStart["host"]);
    EXPECT_EQ(hostStart["me"], "Player");
    EXPECT_EQ(guestStart["me"], "Red");
    ASSERT_EQ(guestStart["sectors"].size(), hostStart["sectors"].size());
    int castle = -1;
    for (size_t i = 0; i < hostStart["sectors"].size(); ++i) {
        EXPECT_EQ(guestStart["sectors"][i]["owner"], hostStart["sectors"][i]["owner"]);
        if (guestStart["sectors"][i]["owner"] == "Red" && guestStart["sectors"][i]["kind"] == 1)
            castle = guestStart["sectors"][i]["id"];
    }
    ASSERT_GE(castle, 0);
    // The guest's command reached the host, and the host's snapshots brought the walls back to the guest.
    for (const Player& p : players) {
        const engine::Json castleNow = Read(p, "mid.json")["sectors"][castle];
        EXPECT_TRUE(castleNow["building"] == true || castleNow["walls"].get<int>() >= 1)
            << p.name << castleNow;
    }
    // The host's end reached the guest: both saw the host win.
    for (const Player& p : players) {
        const engine::Json end = Read(p, "end.json");
        EXPECT_EQ(end["state"], "Result") << p.name;
        EXPECT_EQ(end["winner"], "Player") << p.name;
        EXPECT_EQ(end["endReason"], "") << p.name;
        EXPECT_EQ(end["victory"], &p == &host) << p.name;
    }
    EXPECT_NE(Texts(Read(guest, "end-ui.json")).find("The winner is " + host.name), std::string::npos);
    EXPECT_TRUE(WaitFor([&] { return Rooms(A) == 0; }, 10s)) << "the room is gone";
}

}  // namespace
}  // namespace match_test
