// Online matches end to end: real game processes (headless, paced to the wall clock, driven by play-test
// scripts) meet in a Quick Match room of the real server on a loopback port and play to the result.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/frame_time.h"
#include "engine/json.h"
#include "engine/key_value_store.h"
#include "engine/log.h"
#include "engine/net/network.h"
#include "engine/routine.h"
#include "online/nakama_service.h"
#include "progression/save_data.h"
#include "server/config.h"
#include "server/game_server.h"
#include "server/secrets.h"

namespace match_test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct Player {
    fs::path dir;
    std::string name;
    pid_t pid = -1;
    int status = -1;

    std::string File(const std::string& name) const { return (dir / name).string(); }
};

class MatchEndToEnd : public ::testing::Test {
  protected:
    fs::path folder;
    server::ServerConfig config;
    std::unique_ptr<server::GameServer> server;
    int port = 0;
    std::vector<Player> players;

    void SetUp() override {
        engine::Log::SetQuiet(true);
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        folder = fs::temp_directory_path() / ("bm_match_" + std::to_string(::getpid()) + "_" + info->name());
        fs::remove_all(folder);
        fs::create_directories(folder);
        config.port = 0;
        config.threads = 2;
        config.data = folder / "server";
        ASSERT_EQ(server::ValidateConfig(config), "");
        ASSERT_EQ(server::EnsureSecrets(config), "");
        server = std::make_unique<server::GameServer>(config);
        port = server->Start();
    }

    void TearDown() override {
        for (Player& p : players)
            if (p.pid > 0) {
                ::kill(p.pid, SIGKILL);
                ::waitpid(p.pid, nullptr, 0);
            }
        engine::Routines().StopAll();
        if (server) server->Stop();
        if (!HasFailure()) fs::remove_all(folder);
    }

    online::ServerConfig ClientConfig() const {
        online::ServerConfig c = online::ServerConfig::Build();
        c.Host = "127.0.0.1";
        c.Port = port;
        c.UseSsl = false;
        c.ServerKey = "defaultkey";
        return c;
    }

    std::string LastMailedCode() {
        fs::path newest;
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(config.data / "outbox", ec))
            if (newest.empty() || entry.path().filename() > newest.filename()) newest = entry.path();
        std::ifstream in(newest);
        std::stringstream text;
        text << in.rdbuf();
        std::smatch found;
        std::string mail = text.str();
        return std::regex_search(mail, found, std::regex("code is ([0-9]{6})")) ? found[1].str() : "";
    }

    // Frames of this process's own client until `done`, for at most 15 s of the wall clock.
    static bool Pump(online::NakamaService& net, const std::function<bool()>& done) {
        for (auto giveUp = std::chrono::steady_clock::now() + 15s; !done();) {
            if (std::chrono::steady_clock::now() > giveUp) return false;
            engine::Time().Advance(1.0 / 60);
            engine::Routines().Tick();
            engine::net::MainNetwork().Poll();
            net.Update();
            std::this_thread::sleep_for(1ms);
        }
        return true;
    }

    // A player's data folder with a signed-in account and a commander name, as the sign-in screens
    // leave it: the game started on it resumes the sign-in.
    void SignUp(int index) {
        Player p;
        p.dir = folder / ("player" + std::to_string(index));
        p.name = std::string("Cmdr") + static_cast<char>('A' + index);
        fs::create_directories(p.dir);
        {
            engine::KeyValueStore store(p.dir / "settings.json");
            progression::SaveData save(store);
            online::NakamaService net(save, store, ClientConfig());
            const std::string address = "player" + std::to_string(index) + "@example.com";
            ASSERT_TRUE(Pump(net, [&] { return !net.Connecting(); }));
            bool sent = false;
            std::string failure;
            net.EmailSendCode(address, [&] { sent = true; }, [&](const std::string& why) { failure = why; });
            ASSERT_TRUE(Pump(net, [&] { return sent || !failure.empty(); }));
            ASSERT_TRUE(sent) << failure;
            std::optional<bool> needsName;
            net.EmailVerify(address, LastMailedCode(), [&](bool needs) { needsName = needs; },
                            [&](const std::string& why) { failure = why; });
            ASSERT_TRUE(Pump(net, [&] { return needsName || !failure.empty(); }));
            ASSERT_TRUE(needsName) << failure;
            std::optional<bool> named;
            net.ChooseName(p.name, [&](bool ok) { named = ok; });
            ASSERT_TRUE(Pump(net, [&] { return named.has_value() && !net.Syncing(); }));
            ASSERT_TRUE(*named);
            save.Save();
            store.Flush();
        }
        engine::Routines().StopAll();
        players.push_back(p);
    }

    // The game in the player's data folder, playing `script`.
    void Launch(Player& p, const std::string& script) {
        const fs::path file = p.dir / "script.txt";
        std::ofstream(file) << script;
        const std::string server = "http://127.0.0.1:" + std::to_string(port);
        std::vector<std::string> args = {BRAKMOOR_PROGRAM, "--headless", "--realtime", "--server", server,
                                         "--script",       file.string()};
        p.pid = ::fork();
        if (p.pid == 0) {
            ::setenv("BRAKMOOR_DATA_DIR", p.dir.c_str(), 1);
            std::freopen((p.dir / "output.txt").c_str(), "w", stderr);
            std::vector<char*> argv;
            for (std::string& arg : args) argv.push_back(arg.data());
            argv.push_back(nullptr);
            ::execv(BRAKMOOR_PROGRAM, argv.data());
            std::_Exit(127);
        }
    }

    // Waits for every game to end; false when one is still running after `seconds`.
    bool AllEnded(double seconds) {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(long(seconds * 1000));
        for (Player& p : players) {
            while (p.pid > 0) {
                int status = 0;
                if (::waitpid(p.pid, &status, WNOHANG) == p.pid) {
                    p.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                    p.pid = -1;
                } else if (std::chrono::steady_clock::now() > giveUp) {
                    return false;
                } else {
                    std::this_thread::sleep_for(50ms);
                }
            }
        }
        return true;
    }

    static bool WaitFor(const std::function<bool()>& done, std::chrono::seconds limit) {
        for (auto giveUp = std::chrono::steady_clock::now() + limit; !done();) {
            if (std::chrono::steady_clock::now() > giveUp) return false;
            std::this_thread::sleep_for(50ms);
        }
        return true;
    }

    size_t Rooms() { return server->Social().Rooms().RoomCount(); }

    static engine::Json Read(const Player& p, const std::string& name) {
        std::ifstream in(p.dir / name);
        std::stringstream text;
        text << in.rdbuf();
        auto json = engine::ParseObject(text.str());
        EXPECT_TRUE(json) << "no JSON in " << (p.dir / name) << "\n" << Output(p);
        return json.value_or(engine::Json::object());
    }

    static std::string Output(const Player& p) {
        std::ifstream in(p.dir / "output.txt");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // All the texts of an interface dump, one a line.
    static std::string Texts(const engine::Json& ui) {
        std::string all;
        for (const auto& node : ui["nodes"])
            if (node.contains("text")) all += node["text"].get<std::string>() + "\n";
        return all;
    }

    // The first `seen` players saw the match through: each has the host's winner on its result screen and
    // its points in the save; the room is gone.
    void ExpectResults(int seen) {
        const std::string winner = Read(players[0], "end.json")["winner"];
        for (int i = 0; i < seen; ++i) {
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
        const std::string enter =
            "wait-online 60\ntap-node Btn_MULTIPLAYER\nwait 0.5\ntap-node Btn_Quick Match\n"
            "wait-state Playing 120\n";
        for (size_t i = 0; i < players.size(); ++i) {
            Player& p = players[i];
            Launch(p, enter + "state " + p.File("start.json") + "\n" + scripts[i]);
            // The host opens the room; the others find it.
            if (i == 0) {
                ASSERT_TRUE(WaitFor([&] { return Rooms() == 1; }, 60s)) << Output(p);
            }
        }
    }
};

// The end of a player's script: the result, as the screen and the save show it.
std::string ToTheResult(const Player& p) {
    return "wait-state Result 300\nstate " + p.File("end.json") + "\nui " + p.File("end-ui.json") + "\nquit\n";
}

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

TEST_F(MatchEndToEnd, AGameCutOffDuringTheBattleSeesTheLostConnection) {
    for (int i = 0; i < 2; ++i) ASSERT_NO_FATAL_FAILURE(SignUp(i));
    // The two-seat room starts after the host's countdown.
    const std::string tail = "wait-state Result 60\nstate ";
    EnterQuickMatch({tail + players[0].File("end.json") + "\nquit\n", tail + players[1].File("end.json") + "\nquit\n"});
    // Cut once both battles run.
    for (const Player& p : players)
        ASSERT_TRUE(WaitFor([&] { return fs::exists(p.dir / "start.json"); }, 120s)) << Output(p);
    server->Stop();
    server.reset();
    ASSERT_TRUE(AllEnded(90)) << Output(players[1]);
    // The host's own socket went. The other game's went too, unless the server, going down, told it first
    // that the host's had.
    const std::string lost = "Lost the connection to the server", hostLeft = "The host left the battle";
    EXPECT_EQ(Read(players[0], "end.json")["endReason"], lost);
    const std::string otherReason = Read(players[1], "end.json")["endReason"];
    EXPECT_TRUE(otherReason == lost || otherReason == hostLeft) << otherReason;
    for (const Player& p : players) {
        EXPECT_EQ(p.status, 0) << Output(p);
        const engine::Json end = Read(p, "end.json");
        EXPECT_EQ(end["state"], "Result") << p.name;
        EXPECT_EQ(end["points"], 0) << p.name;
        EXPECT_EQ(end["victory"], false);
    }
}

}  // namespace
}  // namespace match_test
