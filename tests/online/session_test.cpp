// The session: server functions, failures as messages, reconnecting by refresh token, and the settings
// that say where the server is.
#include <set>

#include "engine/json.h"
#include "online/nakama_call.h"
#include "online_fixture.h"
#include "records/json_io.h"

namespace onlinetest {
namespace {

using online::NakamaClient;
using online::RpcResult;

// Each test starts with a running server and a client made after it. The helpers turn
// callback-style requests into return values by running RunUntil until a callback has stored its
// answer. A test that needs the server away, or a new start of the game, calls StopServer or
// MakeClient again itself.
class SessionTest : public OnlineTest {
  protected:
    void SetUp() override {
        OnlineTest::SetUp();
        StartServer();
        MakeClient();
    }
    // Both callbacks fill the same optional, so the wait ends on success and on failure alike.
    // They capture it by reference, so the answer has to come before this returns. A timeout
    // records a test failure and gives a default RpcResult.
    RpcResult Call(const std::string& id, const std::string& payload) {
        std::optional<RpcResult> result;
        net->Client.CallRpc(
            id, payload,
            [&](const std::string& text) {
                result = RpcResult{true, text};
            },
            [&](const std::string& text) {
                result = RpcResult{false, text};
            });
        EXPECT_TRUE(RunUntil([&] { return result.has_value(); }));
        return result.value_or(RpcResult{});
    }
    // An empty result means that the callback did not run in time, which is not the same as false,
    // an attempt that ended offline. Comparing the result with true or false therefore also fails
    // on a timeout.
    std::optional<bool> Connect() {
        std::optional<bool> online;
        net->Connection.Connect([&](bool ok) { online = ok; });
        EXPECT_TRUE(RunUntil([&] { return online.has_value(); }));
        return online;
    }
};

TEST_F(SessionTest, ServerFunctionsCarryTheirPayloadUnchanged) {
    ASSERT_EQ(EmailSignIn("round@example.com"), true);
    // The raw string keeps the backslashes as JSON text. One decoding or encoding step too many on
    // the way to the server or back would change their number and fail the comparison.
    const std::string payload = R"({"text":"a \"quoted\" word, a back\\slash and \\\" both"})";
    EXPECT_EQ(Call("echo", payload).text, payload);
    EXPECT_EQ(Call("echo", "").text, "{}") << "a reply without a payload reads as an empty object";

    RpcResult missing = Call("no_such_function", "{}");
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(missing.text, "RPC function not found");

    // The flag turns true only when the reply has been decoded into a SeasonInfo with plausible
    // values. The failure handler is empty, so a refusal shows up as a timeout of the wait below.
    // The flag is declared before the group, so it outlives it.
    bool read = false;
    engine::RoutineGroup calls;
    calls.Start(
        net->Client.CallRoutine<records::SeasonInfo>(
            "season_info", "{}",
            [&](records::SeasonInfo season) { read = season.season >= 1 && season.days_left > 0; }, {}),
        "typed call");
    ASSERT_TRUE(RunUntil([&] { return read; }));
}

TEST_F(SessionTest, WithoutASessionNothingIsSentAndTheCallFailsWithTheStatus) {
    RpcResult result = Call("echo", "{}");
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.text, "Offline");
    EXPECT_EQ(Calls("season_info"), 0);
    EXPECT_EQ(Connect(), false);
    EXPECT_EQ(net->Client.Status(), "Not signed in");
}

TEST_F(SessionTest, AServerThatIsDownKeepsTheSignInForALaterConnect) {
    ASSERT_EQ(EmailSignIn("downup@example.com"), true);
    // Kept to compare after the failed attempt: a server that cannot be reached says nothing about
    // the token, so the stored one must stay exactly as it was.
    const std::string refresh = store->GetString(NakamaClient::RefreshKey);
    StopServer();
    MakeClient();  // a new start of the game
    EXPECT_EQ(Connect(), false);
    EXPECT_TRUE(net->Client.Unreachable());
    EXPECT_EQ(net->Client.Status(), NakamaClient::ReconnectingStatus);
    EXPECT_TRUE(net->Client.SignedIn());
    EXPECT_EQ(store->GetString(NakamaClient::RefreshKey), refresh);

    // The game tries again by itself, sooner at first and less often the longer the server is away.
    StartServer();
    // Being online may come before the after-connect sequence has run, so the wait also asks for
    // its register_profile call. The limit of 60 leaves room for a retry that comes late.
    ASSERT_TRUE(RunUntil([&] { return net->Client.Online() && Calls("register_profile") == 1; }, 60));
    EXPECT_FALSE(net->Client.Unreachable());
    EXPECT_EQ(net->Client.Status(), "Online");  // no name chosen yet
    EXPECT_TRUE(net->Client.Season.has_value()) << "the after-connect sequence fetched the season";
    EXPECT_EQ(Calls("register_profile"), 1);
}

TEST_F(SessionTest, ARefusedRefreshTokenIsDeleted) {
    // The server does answer here, so the client is not unreachable: the player has to sign in
    // again instead of waiting for a retry.
    store->SetString(NakamaClient::RefreshKey, "not-a-token-of-this-server");
    EXPECT_EQ(Connect(), false);
    EXPECT_FALSE(net->Client.SignedIn());
    EXPECT_FALSE(net->Client.Unreachable());
    EXPECT_EQ(net->Client.Status(), "Please sign in again");
}

TEST_F(SessionTest, RefusedSessionsStartOneRefreshAndTheClientComesBackOnline) {
    ASSERT_EQ(EmailSignIn("expired@example.com"), true);
    // The sign-in may have fetched the season already, so the check counts from here. If this is
    // 1, the end must be 2; a refresh for each of the two refused calls could make it 3.
    const int seasonCalls = Calls("season_info");
    std::vector<std::string> failures;
    // Both calls go out before the wait below runs anything, so both carry the same refused
    // session.
    for (int i = 0; i < 2; ++i)
        net->Client.CallRpc("expired", "{}", {}, [&](const std::string& why) { failures.push_back(why); });
    ASSERT_TRUE(RunUntil([&] { return failures.size() == 2; }));
    EXPECT_EQ(failures[0], "Auth token invalid");

    ASSERT_TRUE(RunUntil([&] {
        return net->Client.Online() && !net->Client.Connecting() && Calls("register_profile") == 1;
    })) << net->Client.Status()
        << " " << Calls("register_profile") << " " << net->Client.Online();
    EXPECT_EQ(Calls("season_info"), seasonCalls + 1) << "one refresh, one after-connect sequence";
}

// Every refresh replaces the refresh token; the game keeps each replacement, so it stays signed in
// launch after launch, and a copy of an old token used elsewhere signs out every holder.
TEST_F(SessionTest, TheGameKeepsEachReplacedRefreshTokenAndStaysSignedIn) {
    ASSERT_EQ(EmailSignIn("rotate@example.com"), true);
    const std::string first = store->GetString(NakamaClient::RefreshKey);
    std::set<std::string> held{first};
    for (int launch = 0; launch < 3; ++launch) {
        // One second past the grace period, so that no launch depends on what the server still
        // accepts within it. insert().second below is false if the stored token was seen before.
        clock.Advance(serverConfig.refresh_grace + 1);
        MakeClient();
        ASSERT_EQ(Connect(), true) << net->Client.Status();
        EXPECT_TRUE(held.insert(store->GetString(NakamaClient::RefreshKey)).second) << "launch " << launch;
        EXPECT_TRUE(Call("echo", "{}").ok);
    }
    // The expired session of a running game refreshes, and the replacement is kept too.
    net->Client.CallRpc("expired", "{}", {}, {});
    // By now the set holds four tokens, the first and one from each of three launches. A count of
    // 0 means that the stored token is a new one.
    ASSERT_TRUE(RunUntil(
        [&] { return held.count(store->GetString(NakamaClient::RefreshKey)) == 0 && net->Client.Online(); }));
    const std::string latest = store->GetString(NakamaClient::RefreshKey);

    clock.Advance(serverConfig.refresh_grace + 1);
    store->SetString(NakamaClient::RefreshKey, first);
    MakeClient();
    EXPECT_EQ(Connect(), false);
    // The newest token is put back by hand, because the refused attempt above worked on the old
    // one in the store. It is refused too, although it was never used before.
    store->SetString(NakamaClient::RefreshKey, latest);
    MakeClient();
    EXPECT_EQ(Connect(), false);
    EXPECT_EQ(net->Client.Status(), "Please sign in again");
}

TEST_F(SessionTest, PlayingOfflineContactsNoServerAndIsUnreachableAtOnce) {
    ASSERT_EQ(EmailSignIn("offline@example.com"), true);
    // The sign-in has left a refresh token in the store, so it is the Offline setting alone that
    // keeps Connect from using it.
    MakeClient([](online::ServerConfig& config) { config.Offline = true; });
    EXPECT_TRUE(net->Client.Unreachable()) << "from the first frame";
    const int seen = Calls("season_info") + Calls("register_profile");
    EXPECT_EQ(Connect(), false);
    EXPECT_TRUE(net->Client.SignedIn());
    EXPECT_EQ(Calls("season_info") + Calls("register_profile"), seen);
}

TEST(ServerConfigTest, TheCommandLineBeatsTheStoreWhichBeatsTheBuild) {
    // The same store and config serve every step, so each source is laid over the one before it:
    // first the built-in values, then the stored address, then the command line.
    engine::KeyValueStore store;
    online::ServerConfig config;
    std::string error;
    ASSERT_TRUE(online::ServerConfig::Resolve(store, {}, config, error));
    EXPECT_EQ(config.BaseUrl(), "http://127.0.0.1:7350");
    EXPECT_EQ(config.Basic(), "Basic ZGVmYXVsdGtleTo=");
    EXPECT_TRUE(config.IsLocal());

    store.SetString(online::ServerConfig::ServerUrlKey, "https://game.example.com:8443");
    ASSERT_TRUE(online::ServerConfig::Resolve(store, {}, config, error));
    EXPECT_EQ(config.BaseUrl(), "https://game.example.com:8443");
    EXPECT_EQ(config.SocketUrl(), "wss://game.example.com:8443");
    EXPECT_FALSE(config.IsLocal());

    // The https address is still in the store at this point, so getting localhost back shows that
    // the command line wins. The second value switches Offline on.
    ASSERT_TRUE(online::ServerConfig::Resolve(store, {"http://localhost:9000", true}, config, error));
    EXPECT_EQ(config.BaseUrl(), "http://localhost:9000");
    EXPECT_TRUE(config.Offline);

    // In turn: no scheme, no host, port 0, a path after the port, and a user name before the host.
    // The store still holds a good address, so a false result also shows that Resolve does not
    // fall back to it.
    for (const char* bad : {"game.example.com:7350", "http://", "https://host:0", "http://host:7350/path",
                            "http://user@host:1"}) {
        EXPECT_FALSE(online::ServerConfig::Resolve(store, {bad, false}, config, error)) << bad;
        EXPECT_NE(error.find(bad), std::string::npos) << error;
    }
}

}  // namespace
}  // namespace onlinetest
