#pragma once
// The game's server client and a real brakmoor-server on a loopback port, each with a folder of its
// own. Frames are stepped by hand: the routine scheduler, the network poll and the client's update.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "engine/clock.h"
#include "engine/key_value_store.h"
#include "online/online_services.h"
#include "progression/save_data.h"
#include "server/config.h"
#include "server/game_server.h"

namespace onlinetest {

// The system's time plus a lead the test adds to (the server allows one e-mail code per address every
// 30 s; the tests step over that wait instead of sitting through it).
class LeadClock final : public engine::Clock {
  public:
    engine::TimePoint Now() const override {
        return std::chrono::system_clock::now() + std::chrono::seconds(lead_.load());
    }
    int UtcOffsetMinutes(engine::TimePoint) const override { return 0; }
    void Advance(std::int64_t seconds) { lead_ += seconds; }

  private:
    std::atomic<std::int64_t> lead_{0};
};

class OnlineTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Settings a test may change before StartServer.
    server::ServerConfig serverConfig;
    LeadClock clock;
    std::filesystem::path folder;
    std::unique_ptr<server::GameServer> server;
    int port = 0;

    std::unique_ptr<engine::KeyValueStore> store;
    std::unique_ptr<progression::SaveData> save;
    std::unique_ptr<online::OnlineServices> net;

    // Starts the server (again on the same port after StopServer) with counting wrappers around its
    // functions and a few of the test's own: "echo" answers its payload, "expired" answers 401.
    void StartServer();
    void StopServer();
    // The client, pointed at the server's port (also while the server is down).
    void MakeClient(const std::function<void(online::ServerConfig&)>& adjust = {});
    online::ServerConfig ClientConfig() const;

    // One frame of the game's loop.
    void Frame();
    // Steps frames until the condition holds, for at most `seconds` of wall-clock time.
    bool RunUntil(const std::function<bool()>& done, double seconds = 15);
    // Server function calls seen so far, by id.
    int Calls(const std::string& id);

    // E-mail sign-in to the end, as a player does it: code asked for, read from the outbox, typed in.
    // Returns needsName, or nullopt (with a test failure) when it did not sign in. `client` is another
    // player's service, or none for `net`.
    std::optional<bool> EmailSignIn(const std::string& address, online::OnlineServices* client = nullptr);
    // The code of the newest mail in the server's outbox.
    std::string LastMailedCode();

  private:
    std::mutex callsLock;
    std::map<std::string, int> calls;
};

}  // namespace onlinetest
