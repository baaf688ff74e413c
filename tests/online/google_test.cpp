// Google sign-in end to end: the installed-app flow through the tests' own identity provider, and the
// real server trusting its keys.
#include "identity_provider.h"
#include "online/google_desktop_flow.h"
#include "online_fixture.h"

namespace onlinetest {
namespace {

// The provider, the server and the client are all given this one id, because a Google token is
// valid only for the client it was issued to.
constexpr const char* ClientId = "brakmoor-test.apps.example.com";

// Wires the three sides together, so that a test needs only SignIn and a look at the save.
class GoogleSignInTest : public OnlineTest {
  protected:
    IdentityProvider provider{ClientId, "commander@gmail.com", "google-subject-1"};

    // The order matters: the base class comes first, the key file and settings must be there
    // before the server starts, and the client is made last, with the provider's addresses in
    // place of Google's.
    void SetUp() override {
        OnlineTest::SetUp();
        provider.WriteJwks(folder / "jwks.json");
        serverConfig.google_client_ids = ClientId;
        serverConfig.google_jwks_file = (folder / "jwks.json").string();
        StartServer();
        MakeClient([this](online::ServerConfig& config) {
            config.GoogleWebClientId = ClientId;
            config.GoogleAuthUrl = provider.AuthUrl();
            config.GoogleTokenUrl = provider.TokenUrl();
        });
        // The opener is shared by the whole program, and this replacement visits the sign-in page
        // without a real browser.
        online::GoogleDesktopFlow::OpenBrowser = IdentityProvider::Browse;
    }
    // Flows still waiting for the browser are stopped before the base class takes down what they
    // use.
    void TearDown() override {
        online::GoogleDesktopFlow::StopAll();
        OnlineTest::TearDown();
    }
    // Gives true if the account still needs a name, false if it has one, and nothing if the
    // sign-in failed. The callbacks write to local variables, so it waits until one of them has
    // answered.
    std::optional<bool> SignIn(std::string* failure = nullptr) {
        std::optional<bool> needsName;
        std::string why;
        net->Accounts.SignIn([&](bool needs) { needsName = needs; },
                             [&](const std::string& text) { why = text; });
        EXPECT_TRUE(RunUntil([&] { return needsName.has_value() || !why.empty(); }));
        if (failure) *failure = why;
        return needsName;
    }
};

TEST_F(GoogleSignInTest, ANewAccountSignsInThroughTheBrowserAndAsksForAName) {
    EXPECT_EQ(SignIn(), true);
    EXPECT_TRUE(net->Client.Online());
    EXPECT_EQ(save->signInMethod, "google");
    EXPECT_EQ(save->googleEmail, "commander@gmail.com");
    EXPECT_EQ(provider.Refusals(), 0) << "the PKCE verifier matched its challenge";

    std::optional<bool> free;
    net->Accounts.ChooseName("Gorath", [&](bool ok) { free = ok; });
    // Waits for the sync as well as the name, so the server has everything before the local save
    // is wiped.
    ASSERT_TRUE(RunUntil([&] { return free.has_value() && !net->Sync.Syncing() && !net->Sync.Pulling(); }));
    ASSERT_EQ(free, true);

    // Again on another machine: the account is found, name and all.
    save->ResetInPlace();
    // With these keys gone and the save empty, the name has to come back with the account.
    for (const char* key : {online::NakamaClient::RefreshKey, online::AgreedCopies::AgreedKey})
        store->DeleteKey(key);
    EXPECT_EQ(SignIn(), false);
    EXPECT_EQ(save->playerName, "Gorath");
}

TEST_F(GoogleSignInTest, AnAccountMadeOnThisMachineIsLinkedAndKeepsItsProgress) {
    // An older game made a device account here and named it.
    ASSERT_EQ(EmailSignIn("unrelated@example.com"), true);  // any session, to reach the server directly
    online::ServerConfig config = ClientConfig();
    std::optional<engine::net::HttpReply> device;
    engine::net::HttpRequest request;
    request.method = "POST";
    // The request uses the client's own device id, so the later Google sign-in can find this
    // account; create=true makes it if there is none.
    request.url = config.BaseUrl() + "/v2/account/authenticate/device?create=true";
    request.headers = {{"Content-Type", "application/json"}, {"Authorization", config.Basic()}};
    request.body = R"({"id":")" + net->Profile.DeviceId() + R"("})";
    engine::net::Send(request, [&](engine::net::HttpReply reply) { device = std::move(reply); });
    ASSERT_TRUE(RunUntil([&] { return device.has_value(); }));
    ASSERT_EQ(device->status, 200) << device->body;
    // Replaces the e-mail session, so the name sent below goes to the device account.
    net->Client.Keep(records::FromJsonText<records::Session>(device->body));
    save->playerName = "Oldhand";
    std::optional<bool> named;
    net->Profile.Send([&](bool ok) { named = ok; });
    ASSERT_TRUE(RunUntil([&] { return named.has_value(); }));

    // Signing out before the points are set keeps them off the server, which leaves the local save
    // ahead of the cloud.
    net->Client.ForgetSignIn();
    save->totalPoints = 700;  // progress made on this machine
    EXPECT_EQ(SignIn(), false) << "the linked account has its name";
    EXPECT_EQ(save->playerName, "Oldhand");
    EXPECT_EQ(save->totalPoints, 700) << "the local progress stays: the cloud holds less";
    EXPECT_EQ(save->signInMethod, "google");
}

TEST_F(GoogleSignInTest, WithoutAClientIdGoogleSignInIsNotSetUp) {
    // Replaces the client from SetUp with one that has no Google settings.
    MakeClient();
    std::string failure;
    EXPECT_FALSE(SignIn(&failure).has_value());
    EXPECT_EQ(failure, "Google sign-in is not set up yet");
}

}  // namespace
}  // namespace onlinetest
