#pragma once
// The whole game against a real brakmoor-server on a loopback port, with more commanders signed in by
// e-mail code beside the game's own player when a test needs them. The server's clock can be moved on
// (seasons end); its board and archive functions can be held back to answer late, or refuse.
#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "app/game_fixture.h"
#include "engine/key_value_store.h"
#include "engine/log.h"
#include "online/online_services.h"
#include "online/server_config.h"
#include "online_fixture.h"
#include "records/json_io.h"
#include "records/social_records.h"
#include "server/config.h"
#include "server/game_server.h"
#include "server/secrets.h"
#include "support/mail_outbox.h"
#include "support/wall_clock_wait.h"

namespace onlinetest {

class ServerGameTest : public app_test::GameTest {
  protected:
    // Another commander on their own "phone": a store, a save and a server client of their own.
    struct Commander {
        std::unique_ptr<engine::KeyValueStore> store;
        std::unique_ptr<progression::SaveData> save;
        std::unique_ptr<online::OnlineServices> net;
    };

    LeadClock clock;
    server::ServerConfig serverConfig;
    std::unique_ptr<server::GameServer> server;
    int port = 0;
    // Answers of the board, archive and friend-adding functions so far.
    std::atomic<int> answers{0}, friendAdds{0};
    std::vector<std::unique_ptr<Commander>> commanders;

    void Prepare() override {
        engine::Log::SetQuiet(true);
        serverConfig.port = 0;
        serverConfig.threads = 2;
        serverConfig.data = folder / "server";
        // Sessions outlive the seasons the tests step through.
        serverConfig.session_lifetime = serverConfig.refresh_lifetime = 400 * 86400;
        ASSERT_EQ(server::EnsureSecrets(serverConfig), "");
        server = std::make_unique<server::GameServer>(serverConfig, clock);
        Wrap("get_leaderboard", [](const std::string& payload) {
            auto request = records::FromJsonText<records::BoardRequest>(payload);
            return request ? request->board : "";
        });
        Wrap("season_archive", [](const std::string&) { return std::string("archive"); });
        Wrap("friend_add", [this](const std::string&) {
            ++friendAdds;
            return std::string();
        });
        port = server->Start();
        engine::KeyValueStore store(storeFile);
        store.SetString(online::ServerConfig::ServerUrlKey, "http://127.0.0.1:" + std::to_string(port));
        store.Flush();
    }
    void TearDown() override {
        commanders.clear();
        StopGame();
        if (server) server->Stop();
        GameTest::TearDown();
    }

    // Counts a function's answers and holds them back as `holdBack` says for the key `keyOf` gives.
    void Wrap(const char* id, std::function<std::string(const std::string&)> keyOf) {
        const server::ServerFunction* inner = server->Functions().Find(id);
        ASSERT_NE(inner, nullptr) << id;
        server->Functions().Add(
            id,
            [this, inner = *inner, keyOf](const server::Caller& caller,
                                          const std::string& payload) -> server::Result<std::string> {
                if (Refused(keyOf(payload))) return server::ApiError{server::Code::Unavailable, RefusalText};
                const double seconds = HeldBack(keyOf(payload));
                if (seconds > 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<int>(seconds * 1000)));
                auto reply = inner(caller, payload);
                ++answers;
                return reply;
            });
    }

    // From now on the server answers a request for that board ("archive": the archive) `seconds` late.
    void HoldBack(const std::string& key, double seconds) {
        std::lock_guard guard(holdLock);
        holdBack[key] = seconds;
    }
    // From now on the server refuses a request for that board ("archive": the archive) with RefusalText.
    static constexpr const char* RefusalText = "The boards are being counted, try again soon";
    void Refuse(const std::string& key) {
        std::lock_guard guard(holdLock);
        refused.insert(key);
    }
    bool Refused(const std::string& key) {
        std::lock_guard guard(holdLock);
        return refused.count(key) > 0;
    }
    double HeldBack(const std::string& key) {
        std::lock_guard guard(holdLock);
        auto hold = holdBack.find(key);
        return hold == holdBack.end() ? 0 : hold->second;
    }

    bool WaitFor(const std::function<bool()>& done, double seconds = 15) {
        return test_support::WaitFor(done, [this] { Frames(1); }, seconds);
    }

    std::string LastMailedCode() { return test_support::LastMailedCode(serverConfig.data / "outbox"); }

    // Signs `net` in by e-mail code and chooses the commander name, as a new player does.
    void SignIn(online::OnlineServices& net, const std::string& name) {
        const std::string address = name + "@example.com";
        ASSERT_TRUE(WaitFor([&] { return !net.Client.Connecting(); }));
        bool sent = false, named = false;
        std::optional<bool> needsName;
        std::string failure;
        net.Accounts.EmailSendCode(
            address, [&] { sent = true; }, [&](const std::string& why) { failure = why; });
        ASSERT_TRUE(WaitFor([&] { return sent || !failure.empty(); }));
        ASSERT_TRUE(sent) << failure;
        net.Accounts.EmailVerify(
            address, LastMailedCode(), [&](bool needs) { needsName = needs; },
            [&](const std::string& why) { failure = why; });
        ASSERT_TRUE(WaitFor([&] { return needsName || !failure.empty(); }));
        ASSERT_TRUE(needsName.value_or(false)) << failure;
        net.Accounts.ChooseName(name, [&](bool ok) { named = ok; });
        ASSERT_TRUE(WaitFor([&] { return named; }));
        ASSERT_TRUE(WaitFor([&] { return !net.Sync.Syncing() && net.Client.Season.has_value(); }));
    }

    Commander& AddCommander(const std::string& name) {
        auto c = std::make_unique<Commander>();
        c->store = std::make_unique<engine::KeyValueStore>(folder / (name + ".json"));
        c->save = std::make_unique<progression::SaveData>(*c->store);
        online::ServerConfig config = online::ServerConfig::Build();
        config.Host = "127.0.0.1";
        config.Port = port;
        config.UseSsl = false;
        c->net = std::make_unique<online::OnlineServices>(*c->save, *c->store, config);
        commanders.push_back(std::move(c));
        SignIn(*commanders.back()->net, name);
        return *commanders.back();
    }

    // The figures the boards rank, synced to the server as after a battle.
    void SetFigures(online::OnlineServices& net, int totalPoints, int pointsHeld, int cores, int level) {
        progression::SaveData& save = net.Save;
        save.totalPoints = totalPoints;
        save.points = pointsHeld;
        save.coreSectorsHeld = cores;
        save.level = level;
        save.Save();
        net.Sync.Sync();
        ASSERT_TRUE(WaitFor([&] { return !net.Sync.Syncing(); }));
    }

    // A commander's invite code, as the server gives it.
    std::string CodeOf(online::OnlineServices& net) {
        std::string code;
        net.Friends.GetFriends([&](records::FriendInfo info) { code = info.code; }, {});
        EXPECT_TRUE(WaitFor([&] { return !code.empty(); }));
        return code;
    }

    static bool Shown(presentation::Screen screen) { return presentation::ScreenFramework::IsShown(screen); }

  private:
    std::mutex holdLock;
    std::map<std::string, double> holdBack;
    std::set<std::string> refused;
};

}  // namespace onlinetest
