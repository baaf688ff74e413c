/*
 * Runs a game server inside the test process, started before the interface is built and stopped
 * after the interface is gone. Waiting steps whole frames of the fixture, so replies reach their
 * callbacks while a test waits. Sign-up chains three such waits and takes its code from the outbox
 * under the server's data folder.
 */
#pragma once
// The menus over a real brakmoor-server on a loopback port, which the game's client is pointed at, and
// players signed in by e-mail code through the server client itself.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/log.h"
#include "menus_fixture.h"
#include "server/config.h"
#include "server/game_server.h"
#include "server/secrets.h"
#include "support/loopback_client.h"
#include "support/mail_outbox.h"
#include "support/wall_clock_wait.h"

namespace menus_test {

class MenusOnlineTest : public MenusTest {
  protected:
    server::ServerConfig serverConfig;
    std::unique_ptr<server::GameServer> server;
    int port = 0;

    void SetUp() override {
        engine::Log::SetQuiet(true);
        std::filesystem::create_directories(folder);
        // Port 0 lets the system pick a free port, so the real number is known only from what
        // Start returns.
        serverConfig.port = 0;
        serverConfig.threads = 2;
        serverConfig.data = folder / "server";
        ASSERT_EQ(server::EnsureSecrets(serverConfig), "");
        server = std::make_unique<server::GameServer>(serverConfig);
        port = server->Start();
        // Comes last because the base set-up calls ClientConfig, which needs the port already
        // filled in.
        MenusTest::SetUp();
    }
    void TearDown() override {
        MenusTest::TearDown();
        // The server is still null when EnsureSecrets failed, as the assertion leaves SetUp early
        // and TearDown runs all the same.
        if (server) server->Stop();
        server.reset();
    }
    online::ServerConfig ClientConfig() override { return test_support::LoopbackClient(port); }

    bool WaitFor(const std::function<bool()>& done, double seconds = 15) {
        return test_support::WaitFor(done, [this] { Frames(1); }, seconds);
    }

    // Signs `client` in with a new account by e-mail code, named `name` unless that is empty.
    void SignUp(online::OnlineServices& client, const std::string& address, const std::string& name) {
        // Each wait ends on its own success flag or on a failure text, so a refusal is reported at
        // once instead of after the timeout. A failed assertion leaves only this method; the
        // caller has to check for it.
        bool sent = false, named = false;
        std::optional<bool> needsName;
        std::string failure;
        auto failed = [&](const std::string& why) { failure = why; };
        ASSERT_TRUE(WaitFor([&] { return !client.Client.Connecting(); }));
        client.Accounts.EmailSendCode(
            address, [&] { sent = true; }, failed);
        ASSERT_TRUE(WaitFor([&] { return sent || !failure.empty(); })) << address;
        ASSERT_TRUE(sent) << failure;
        client.Accounts.EmailVerify(
            address, test_support::LastMailedCode(serverConfig.data / "outbox"),
            [&](bool needs) { needsName = needs; }, failed);
        ASSERT_TRUE(WaitFor([&] { return needsName.has_value() || !failure.empty(); })) << address;
        ASSERT_TRUE(client.Client.Online()) << failure;
        // The account is online at this point but no name has been chosen for it.
        if (name.empty()) return;
        client.Accounts.ChooseName(name, [&](bool ok) {
            named = ok;
            if (!ok) failure = "name refused";
        });
        ASSERT_TRUE(WaitFor([&] { return named || !failure.empty(); })) << address;
        ASSERT_TRUE(named) << failure;
    }
};

}  // namespace menus_test
