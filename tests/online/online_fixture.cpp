/*
 * Runs a real server and a game client in one test, with the client's frames stepped by hand.
 * SetUp prepares the folder and settings, StartServer fills in port, and MakeClient reads it, so a
 * client needs a server started once before it. Requests then move only while Frame runs, which is
 * why waits go through RunUntil. The call counts are shared with the server's function wrappers
 * and guarded by callsLock.
 */
#include "online_fixture.h"

#include <unistd.h>

#include <chrono>

#include "engine/frame_time.h"
#include "engine/log.h"
#include "engine/net/network.h"
#include "engine/routine.h"
#include "server/secrets.h"
#include "support/loopback_client.h"
#include "support/mail_outbox.h"

namespace onlinetest {
namespace fs = std::filesystem;

void OnlineTest::SetUp() {
    engine::Log::SetQuiet(true);
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // Process id and test name keep runs side by side out of each other's files.
    folder = fs::temp_directory_path() /
             ("brakmoor-online-test-" + std::to_string(::getpid()) + "-" + info->test_suite_name() + "-" + info->name());
    fs::remove_all(folder);
    fs::create_directories(folder);
    serverConfig.port = 0;
    serverConfig.threads = 2;
    serverConfig.data = folder / "server";
    store = std::make_unique<engine::KeyValueStore>(folder / "settings.json");
    save = std::make_unique<progression::SaveData>(*store);
}

void OnlineTest::TearDown() {
    // The client goes before the server it talks to, and the folder last, since the server's data
    // lies in it.
    net.reset();
    engine::Routines().StopAll();
    StopServer();
    fs::remove_all(folder);
}

void OnlineTest::StartServer() {
    // The first start asks for port 0, a free one picked by the system. StopServer leaves port
    // set, so a restart takes the same number and existing clients still reach it.
    if (port != 0) serverConfig.port = port;
    ASSERT_EQ(server::ValidateConfig(serverConfig), "");
    ASSERT_EQ(server::EnsureSecrets(serverConfig), "");
    server = std::make_unique<server::GameServer>(serverConfig, clock);
    server::FunctionRegistry& functions = server->Functions();
    for (const char* id : {"season_info", "register_profile", "load_progress", "save_progress", "submit_run",
                           "google_email", "email_profile", "delete_account", "market_info", "market_browse", "market_list", "market_buy", "inbox_claim"}) {
        const server::ServerFunction* inner = functions.Find(id);
        ASSERT_NE(inner, nullptr) << id;
        // The wrapper keeps its own copy of the function, because Add reuses the id that inner was
        // found under.
        functions.Add(id, [this, id, inner = *inner](const server::Caller& caller, const std::string& payload) {
            {
                // Counted before the call, so failed calls count too. The lock ends before inner
                // runs, so a slow call doesn't hold up the others.
                std::lock_guard guard(callsLock);
                ++calls[id];
            }
            return inner(caller, payload);
        });
    }
    functions.Add("echo", [](const server::Caller&, const std::string& payload) -> server::Result<std::string> {
        return payload;
    });
    functions.Add("expired", [](const server::Caller&, const std::string&) -> server::Result<std::string> {
        return server::Unauthenticated("Auth token invalid");
    });
    port = server->Start();
}

void OnlineTest::StopServer() {
    if (server) server->Stop();
    server.reset();
}

online::ServerConfig OnlineTest::ClientConfig() const {
    return test_support::LoopbackClient(port);
}

void OnlineTest::MakeClient(const std::function<void(online::ServerConfig&)>& adjust) {
    online::ServerConfig config = ClientConfig();
    if (adjust) adjust(config);
    net = std::make_unique<online::OnlineServices>(*save, *store, config);
}

void OnlineTest::Frame() {
    // Game time moves by a fixed step: 60 frames make one game second, however long they really
    // took.
    engine::Time().Advance(1.0 / 60);
    engine::Routines().Tick();
    engine::net::MainNetwork().Poll();
    if (net) net->Update();
}

bool OnlineTest::RunUntil(const std::function<bool()>& done, double seconds) {
    // The limit is real time, as the server answers in real time. A condition that already holds
    // returns true without a frame.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<long>(seconds * 1000));
    while (!done()) {
        if (std::chrono::steady_clock::now() > giveUp) return false;
        Frame();
        // Frames run as fast as the network answers; a short nap keeps a waiting test off the processor.
        if (engine::net::MainNetwork().InFlight() > 0) ::usleep(200);
    }
    return true;
}

int OnlineTest::Calls(const std::string& id) {
    std::lock_guard guard(callsLock);
    // An id not called yet is added with 0.
    return calls[id];
}

std::string OnlineTest::LastMailedCode() {
    return test_support::LastMailedCode(serverConfig.data / "outbox");
}

std::optional<bool> OnlineTest::EmailSignIn(const std::string& address, online::OnlineServices* client) {
    if (!client) client = net.get();
    clock.Advance(31);
    // A player asks for a code once the game has stopped connecting (it answers "Please wait" before).
    EXPECT_TRUE(RunUntil([&] { return !client->Client.Connecting(); }));
    bool sent = false;
    std::string failure;
    client->Accounts.EmailSendCode(
        address, [&] { sent = true; }, [&](const std::string& why) { failure = why; });
    EXPECT_TRUE(RunUntil([&] { return sent || !failure.empty(); }));
    EXPECT_TRUE(sent) << failure;
    if (!sent) return std::nullopt;
    // Empty means no answer yet. The wait below tests presence, so an answer of false ends it too.
    std::optional<bool> needsName;
    client->Accounts.EmailVerify(
        address, LastMailedCode(), [&](bool needs) { needsName = needs; },
        [&](const std::string& why) { failure = why; });
    EXPECT_TRUE(RunUntil([&] { return needsName || !failure.empty(); }));
    EXPECT_TRUE(needsName.has_value()) << failure;
    return needsName;
}

}  // namespace onlinetest
