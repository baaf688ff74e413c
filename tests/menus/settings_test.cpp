// Online & Settings through its real buttons: the column of rows for each account state, the second taps
// of sign-out and deletion, the sound switch, the two documents, and the ads question at start-up. The
// account cases run against the real server on a loopback port.
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <thread>
#include <vector>

#include "engine/log.h"
#include "menus/ads_consent_screen.h"
#include "menus/legal_documents.h"
#include "online/progress_merge.h"
#include "menus_fixture.h"
#include "server/config.h"
#include "server/game_server.h"
#include "server/secrets.h"
#include "support/loopback_client.h"
#include "support/mail_outbox.h"
#include "support/scoped_lang.h"
#include "support/wall_clock_wait.h"

namespace menus_test {
namespace {

using presentation::ScreenFramework;
using presentation::UIKit;

bool Shown(presentation::Screen screen) {
    return ScreenFramework::IsShown(screen);
}

class SettingsTest : public MenusTest {
  protected:
    menus::SettingsScreen& Settings() { return Ui().Settings(); }

    void OpenSettings() {
        Tap(Find("Btn_Online & Settings"));
        ASSERT_TRUE(Shown(Settings().GetScreen()));
    }
    void CloseSettings() {
        // Reaches the X by way of the Settings panel, so the Btn_X of another screen cannot be
        // taken for it.
        Tap(Settings().GetScreen()->GetNode()->FindChild("Panel")->FindChild("Header")->FindChild("Btn_X"));
        ASSERT_FALSE(Shown(Settings().GetScreen()));
        Frames(20);  // the fade ends
    }

    // The visible rows top to bottom: each button's label, its centre's place below the panel's top and
    // its width.
    std::vector<std::string> Rows() {
        std::vector<std::string> rows;
        // The list is in the expected order from top to bottom, and hidden buttons are left out,
        // so one comparison covers which rows are shown, their labels and their places. It is not
        // sorted by position: a row in the wrong place shows in its coordinates.
        for (const UIKit::ButtonRef* button : {&Settings().AccountButton(), &Settings().SignOutButton(),
                                               &Settings().SoundButton(), &Settings().PolicyButton(),
                                               &Settings().TermsButton(), &Settings().DeleteButton()}) {
            engine::ui::Node* node = button->Background->GetNode();
            if (!node->ActiveSelf()) continue;
            std::ostringstream row;
            row << button->Label->Value << " at (" << node->AnchoredPosition.x << ", " << node->AnchoredPosition.y
                << ") " << node->SizeDelta.x << " x " << node->SizeDelta.y;
            rows.push_back(row.str());
        }
        return rows;
    }

    // Every visible button, the account text and the status line lie inside the panel, clear of each other.
    void ExpectNothingOverlaps() {
        // The rectangles are read directly below, so the layout has to be brought up to date
        // first.
        stage.Layout();
        engine::ui::Node* panel = Settings().GetScreen()->GetNode()->FindChild("Panel");
        // The two texts are added by hand; the loop below picks up the active children whose names
        // begin with Btn_.
        std::vector<engine::ui::Node*> parts = {Settings().Info()->GetNode(), Settings().Status()->GetNode()};
        for (int i = 0; i < panel->ChildCount(); ++i)
            if (panel->Child(i)->ActiveSelf() && panel->Child(i)->Name.rfind("Btn_", 0) == 0)
                parts.push_back(panel->Child(i));
        // Containment is tested on two opposite corners, which is enough for upright rectangles.
        const engine::ui::Rect outer = Box(panel);
        for (size_t i = 0; i < parts.size(); ++i) {
            const engine::ui::Rect a = Box(parts[i]);
            EXPECT_TRUE(outer.Contains(a.Min()) && outer.Contains(a.Max())) << parts[i]->Name << " leaves the panel";
            for (size_t j = i + 1; j < parts.size(); ++j) {
                const engine::ui::Rect b = Box(parts[j]);
                // Two boxes are apart when one ends before the other begins on either axis. Edges
                // that just touch count as apart.
                const bool apart = a.Max().x <= b.x || b.Max().x <= a.x || a.Max().y <= b.y || b.Max().y <= a.y;
                EXPECT_TRUE(apart) << parts[i]->Name << " overlaps " << parts[j]->Name;
            }
        }
    }
    // Turns a node's local rectangle into screen space, so that parts with different parents can
    // be compared. The corners are put in order again because the conversion may swap which is
    // smaller, and a negative width or height would upset the overlap test.
    static engine::ui::Rect Box(const engine::ui::Node* node) {
        const engine::ui::Rect& r = node->GetRect();
        const engine::Vec2 a = node->LocalToScreen(r.Min()), b = node->LocalToScreen(r.Max());
        return {std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y)};
    }
};

// The same over a real brakmoor-server on a loopback port, which the game's client is pointed at.
class SettingsOnlineTest : public SettingsTest {
  protected:
    // Kept for the whole test because StartServer builds each server from it. The data folder
    // stays the same, so a restarted server still knows the accounts made before.
    server::ServerConfig serverConfig;
    std::unique_ptr<server::GameServer> server;
    int port = 0;

    void SetUp() override {
        engine::Log::SetQuiet(true);
        std::filesystem::create_directories(folder);
        serverConfig.port = 0;
        serverConfig.threads = 2;
        serverConfig.data = folder / "server";
        ASSERT_EQ(server::EnsureSecrets(serverConfig), "");
        // Has to run before the base set-up, since ClientConfig passes on the port that this call
        // stores.
        StartServer();
        SettingsTest::SetUp();
    }
    void TearDown() override {
        SettingsTest::TearDown();
        StopServer();
    }
    online::ServerConfig ClientConfig() override { return test_support::LoopbackClient(port); }
    // Again on the same port after StopServer.
    void StartServer() {
        // At the first start port is still 0 and the system chooses one. Later starts ask for that
        // same port again, because the client was already configured with it and would not find
        // the server anywhere else.
        if (port != 0) serverConfig.port = port;
        server = std::make_unique<server::GameServer>(serverConfig);
        port = server->Start();
    }
    void StopServer() {
        // A test may have stopped the server itself, in which case TearDown finds a null pointer
        // here and does nothing.
        if (server) server->Stop();
        server.reset();
    }

    bool WaitFor(const std::function<bool()>& done, double seconds = 15) {
        return test_support::WaitFor(done, [this] { Frames(1); }, seconds);
    }
    // The client has finished what it was doing: nothing asked of the server for 10 frames in a row
    // (a sequence of calls leaves a frame free between two of them).
    bool Settled() {
        const bool idle = !net->Client.Connecting() && !net->Sync.Syncing() && engine::net::MainNetwork().InFlight() == 0;
        idleFrames = idle ? idleFrames + 1 : 0;
        return idleFrames >= 10;
    }
    int idleFrames = 0;

    // A new account by e-mail code with its commander name, through the settings and sign-in screens.
    void SignUp(const std::string& address, const std::string& name) {
        ASSERT_NO_FATAL_FAILURE(SendAndVerify(address));
        menus::SignInScreens& signIn = Ui().SignIn();
        ASSERT_TRUE(WaitFor([&] { return Shown(signIn.NameScreen()); })) << signIn.EmailStatus()->Value;
        signIn.NameField()->SetText(name);
        Tap(Find("Btn_Continue"));
        ASSERT_TRUE(WaitFor([&] { return !Shown(signIn.NameScreen()) && Settled(); })) << signIn.NameStatus()->Value;
        ASSERT_TRUE(net->Client.Online());
    }
    // The e-mail code of an address asked for and typed in, from the title's settings button on.
    void SendAndVerify(const std::string& address) {
        if (!Shown(Ui().SignIn().LoginScreen())) OpenSettings();
        Tap(Settings().AccountButton());
        menus::SignInScreens& signIn = Ui().SignIn();
        ASSERT_TRUE(Shown(signIn.LoginScreen()));
        Tap(Find("Btn_Sign in with email"));
        signIn.EmailField()->SetText(address);
        Tap(signIn.SendButton());
        ASSERT_TRUE(WaitFor([&] { return signIn.EmailStatus()->Value == "Code sent!"; }))
            << signIn.EmailStatus()->Value;
        signIn.CodeField()->SetText(test_support::LastMailedCode(serverConfig.data / "outbox"));
        Tap(signIn.VerifyButton());
    }
    // The server's answer to a refresh by `refreshToken`, as another copy of the game holding it sees it.
    bool StillRefreshes(const std::string& refreshToken) {
        engine::KeyValueStore otherStore(folder / "copied.json");
        otherStore.SetString(online::NakamaClient::RefreshKey, refreshToken);
        progression::SaveData otherSave(otherStore);
        online::OnlineServices copied(otherSave, otherStore, ClientConfig());
        std::optional<bool> online;
        copied.Connection.Connect([&](bool ok) { online = ok; });
        EXPECT_TRUE(WaitFor([&] { return online.has_value() && Settled(); }));
        return online.value_or(false);
    }
    progression::SaveData CloudSave(const std::string& address) {
        auto account = ServerAccount(address);
        EXPECT_TRUE(account.has_value());
        return progression::SaveData::FromText(account ? server->Store().LoadSave(account->id).value_or("") : "");
    }
    std::optional<server::Account> ServerAccount(const std::string& address) {
        return server->Store().FindAccount(server::IdKind::Custom, online::Accounts::EmailPrefix + address);
    }
};

std::string ContactMessage() {
    // The same refusal serves both states in which deletion cannot start: not signed in, and
    // signed in without a connection.
    return "Sign in and connect first, or email " + menus::LegalDocuments::ContactEmail() +
           " to delete your account";
}

TEST_F(SettingsOnlineTest, RowsFollowTheAccountAndReconnectFindsTheServerAgain) {
    // Not signed in: a Sign in row, no Sign out; Delete only says what to do.
    OpenSettings();
    EXPECT_EQ(Rows(), (std::vector<std::string>{
                          "Sign in at (0, -440) 840 x 110",
                          "Sound: On at (0, -575) 840 x 110",
                          "Privacy Policy at (-215, -710) 410 x 110",
                          "Terms of Service at (215, -710) 410 x 110",
                          "Delete my account at (0, -845) 840 x 110",
                      }));
    EXPECT_EQ(Settings().Info()->Value.rfind("<b>Not signed in.</b>\n", 0), 0u);
    EXPECT_EQ(Settings().Status()->Value, "");
    ExpectNothingOverlaps();
    Tap(Settings().DeleteButton());
    EXPECT_EQ(Settings().Status()->Value, ContactMessage());
    EXPECT_EQ(LabelOf(Settings().DeleteButton().Background->GetNode()), "Delete my account") << "not armed";
    CloseSettings();

    // Signed in and online: no account row.
    SignUp("rows@example.com", "Rowan");
    OpenSettings();
    EXPECT_EQ(Rows(), (std::vector<std::string>{
                          "Sign out at (0, -440) 840 x 110",
                          "Sound: On at (0, -575) 840 x 110",
                          "Privacy Policy at (-215, -710) 410 x 110",
                          "Terms of Service at (215, -710) 410 x 110",
                          "Delete my account at (0, -845) 840 x 110",
                      }));
    EXPECT_EQ(Settings().Info()->Value, "<b>Signed in with email</b> as\nrows@example.com\nCommander: <b>Rowan</b>");
    EXPECT_EQ(Settings().Status()->Value, "Online as Rowan");
    ExpectNothingOverlaps();
    CloseSettings();

    // Signed in but the server is gone (found at the next start): Reconnect first; Delete cannot go ahead.
    StopServer();
    net->Connection.Connect();
    ASSERT_TRUE(WaitFor([&] { return !net->Client.Connecting(); }));
    OpenSettings();
    EXPECT_EQ(Rows(), (std::vector<std::string>{
                          "Reconnect at (0, -440) 840 x 110",
                          "Sign out at (0, -575) 840 x 110",
                          "Sound: On at (0, -710) 840 x 110",
                          "Privacy Policy at (-215, -845) 410 x 110",
                          "Terms of Service at (215, -845) 410 x 110",
                          "Delete my account at (0, -980) 840 x 110",
                      }));
    EXPECT_EQ(Settings().Info()->Value,
              "<b>Signed in</b> as rows@example.com, but the game server cannot be reached right now.");
    ExpectNothingOverlaps();
    const std::string saved = Save().ToJsonText();
    Tap(Settings().DeleteButton());
    EXPECT_EQ(Settings().Status()->Value, ContactMessage());
    EXPECT_EQ(LabelOf(Settings().DeleteButton().Background->GetNode()), "Delete my account") << "not armed";
    EXPECT_EQ(Save().ToJsonText(), saved) << "the account and the save stay as they were";

    Tap(Settings().AccountButton());
    EXPECT_EQ(Settings().Status()->Value, "Connecting...");
    ASSERT_TRUE(WaitFor([&] { return !net->Client.Connecting(); }));
    EXPECT_TRUE(Shown(Settings().GetScreen())) << "a failed reconnect stays";
    EXPECT_EQ(Settings().Status()->Value, online::NakamaClient::ReconnectingStatus);

    StartServer();
    Tap(Settings().AccountButton());
    ASSERT_TRUE(WaitFor([&] { return ToastText() == "You are online!" && Settled(); }));
    EXPECT_EQ(Settings().Status()->Value, "Online as Rowan");
    EXPECT_FALSE(Settings().AccountButton().Background->GetNode()->ActiveSelf());
    EXPECT_EQ(Ui().Title().NetText()->Value.rfind("Online as Rowan", 0), 0u);
}

TEST_F(SettingsOnlineTest, AReconnectTheServerRefusesLeadsToSigningInAgain) {
    SignUp("refused@example.com", "Refused");
    StopServer();
    net->Connection.Connect();
    ASSERT_TRUE(WaitFor([&] { return !net->Client.Connecting(); }));
    StartServer();
    store->SetString(online::NakamaClient::RefreshKey, "no-longer-valid");
    OpenSettings();
    Tap(Settings().AccountButton());
    ASSERT_TRUE(WaitFor([&] { return Shown(Ui().SignIn().LoginScreen()); })) << Settings().Status()->Value;
    EXPECT_FALSE(Shown(Settings().GetScreen()));
    EXPECT_EQ(Ui().SignIn().LoginStatus()->Value, "Please sign in again");
}

TEST_F(SettingsOnlineTest, SignOutTakesASecondTapThatARefreshForgets) {
    SignUp("leaver@example.com", "Leaver");
    Save().level = 3;
    Save().Save();
    OpenSettings();
    Tap(Settings().SignOutButton());
    EXPECT_EQ(LabelOf(Settings().SignOutButton().Background->GetNode()), "Tap again to sign out");
    EXPECT_EQ(Settings().Status()->Value, "Your progress is saved to your account first");
    CloseSettings();
    OpenSettings();
    EXPECT_EQ(LabelOf(Settings().SignOutButton().Background->GetNode()), "Sign out") << "reopening disarms";
    ASSERT_TRUE(net->Client.SignedIn());

    const std::string refresh = store->GetString(online::NakamaClient::RefreshKey);
    Tap(Settings().SignOutButton());
    Tap(Settings().SignOutButton());
    EXPECT_EQ(Settings().Status()->Value, "Signing out...");
    ASSERT_TRUE(WaitFor([&] { return !net->Client.SignedIn() && Settled(); }));
    EXPECT_FALSE(StillRefreshes(refresh)) << "the server ended the session: its refresh token is dead";
    EXPECT_FALSE(Shown(Settings().GetScreen()));
    EXPECT_TRUE(Shown(Ui().SignIn().LoginScreen()));
    EXPECT_EQ(Ui().SignIn().LoginStatus()->Value, "Signed out");
    EXPECT_EQ(Ui().Title().NameField()->GetText(), "");
    EXPECT_EQ(Save().level, 1);
    EXPECT_EQ(Ui().Title().LevelText()->Value, "Campaign level 1");
    ASSERT_TRUE(ServerAccount("leaver@example.com")) << "signing out keeps the account";
}

// The server stops answering: a failed call is enough for every screen to say so in the same words,
// calls that need the server fail at once with them (no transport text), and the game finds the server
// again by itself, says so, and sends what was played meanwhile.
TEST_F(SettingsOnlineTest, AServerThatStopsAnsweringIsShownAndFoundAgain) {
    SignUp("truth@example.com", "Truth");
    ASSERT_EQ(Ui().Title().NetText()->Value.rfind("Online as Truth", 0), 0u);
    StopServer();
    Save().AddPoints(30);
    Save().Save();
    net->Sync.Sync();
    ASSERT_TRUE(WaitFor([&] { return !net->Client.Online(); }));
    EXPECT_EQ(Ui().Title().NetText()->Value, online::NakamaClient::ReconnectingStatus);
    OpenSettings();
    EXPECT_EQ(Settings().Status()->Value, online::NakamaClient::ReconnectingStatus);
    EXPECT_EQ(Settings().AccountButton().Label->Value, "Reconnect");
    CloseSettings();
    std::string failure;
    net->Client.CallRpc("season_info", "{}", {}, [&](const std::string& why) { failure = why; });
    EXPECT_EQ(failure, online::NakamaClient::ReconnectingStatus) << "refused at once, in the same words";

    StartServer();
    ASSERT_TRUE(WaitFor([&] { return ToastText() == "You are online!" && Settled(); }, 60));
    EXPECT_EQ(Ui().Title().NetText()->Value.rfind("Online as Truth", 0), 0u) << Ui().Title().NetText()->Value;
    EXPECT_EQ(CloudSave("truth@example.com").totalPoints, 30) << "what was played offline went up";
}

// With nothing asked of it, a server that went away is still noticed within seconds, and the open
// screens show one true state: Friends greys what needs the server, the Market says it is offline instead
// of loading, Ranks shows the save's own figures; each loads again by itself once the server is back.
TEST_F(SettingsOnlineTest, ALostServerIsNoticedWithoutACallAndTheOpenScreensSayIt) {
    using online::OnlineServices;
    SignUp("quiet@example.com", "Quiet");
    menus::FriendsScreen& friends = Ui().Friends();
    Tap(Find("Btn_Friends"));
    ASSERT_TRUE(Shown(friends.GetScreen()));
    ASSERT_TRUE(WaitFor([&] { return !friends.MyInviteCode().empty(); }));
    const std::string code = friends.MyInviteCode();
    EXPECT_EQ(friends.CodeText()->Value, code);

    StopServer();
    const double stopped = engine::Time().RealTime();
    // Frames no faster than the wall clock, so the game's clock never outruns the time a refused
    // connection takes to be told on a busy machine.
    const auto pacedFrame = [this] {
        Frames(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(16));
    };
    ASSERT_TRUE(test_support::WaitFor([&] { return !net->Client.Online(); }, pacedFrame, 120));
    // On the game's own clock: far sooner than the minute between check-ins.
    EXPECT_LT(engine::Time().RealTime() - stopped, 30) << "noticed only by the next check-in";
    EXPECT_EQ(Ui().Title().NetText()->Value, online::NakamaClient::ReconnectingStatus);
    EXPECT_EQ(friends.CodeText()->Value, "Not available");
    EXPECT_EQ(friends.NoteText()->Value, online::NakamaClient::ReconnectingStatus);
    using presentation::Palette;
    const std::pair<const UIKit::ButtonRef*, presentation::Color> greyed[] = {
        {&friends.AddButton(), Palette::GoldDeep}, {&friends.CopyButton(), Palette::Sky}};
    for (const auto& [button, color] : greyed) {
        EXPECT_FALSE(button->Button->Interactable) << button->Label->Value;
        EXPECT_EQ(button->Background->Color, Palette::Lighten(color, 0.5f)) << button->Label->Value;
    }
    EXPECT_FALSE(friends.CodeField()->Interactable);

    StartServer();
    ASSERT_TRUE(WaitFor([&] { return ToastText() == "You are online!"; }, 60));
    ASSERT_TRUE(WaitFor([&] { return friends.CodeText()->Value == code; })) << "reloaded by itself";
    EXPECT_TRUE(friends.AddButton().Button->Interactable);
    EXPECT_TRUE(friends.CodeField()->Interactable);
    Ui().HandleKey(SDLK_ESCAPE);
    ASSERT_TRUE(WaitFor([&] { return !Shown(friends.GetScreen()) && Settled(); }));

    // Gone again just before the Market opens: its calls find no server.
    menus::MarketScreen& market = Ui().Market();
    StopServer();
    Tap(Find("Btn_Market"));
    ASSERT_TRUE(market.IsOpen());
    ASSERT_TRUE(WaitFor([&] { return !net->Client.Online() && Settled(); }, 30));
    EXPECT_EQ(market.Pool()->Value, "Market is offline");
    EXPECT_EQ(market.Status()->Value,
              "Players trade heroes, hero shards and upgrades for points on the online Market.\n" +
                  std::string(online::NakamaClient::ReconnectingStatus));
    // The screens that open only online say why in the same words, not to sign in.
    Ui().HandleKey(SDLK_ESCAPE);
    ASSERT_TRUE(WaitFor([&] { return !market.IsOpen(); }));
    const std::pair<const char*, std::string> refusals[] = {
        {"Btn_Friends", "Friends are online only. " + std::string(online::NakamaClient::ReconnectingStatus)},
        {"Btn_MULTIPLAYER", "Multiplayer is online only. " + std::string(online::NakamaClient::ReconnectingStatus)}};
    for (const auto& [button, toast] : refusals) {
        Tap(Find(button));
        EXPECT_EQ(ToastText(), toast);
    }
    EXPECT_FALSE(Shown(friends.GetScreen()));

    StartServer();
    Tap(Find("Btn_Market"));
    auto marketLoaded = [&] { return market.Pool()->Value.rfind("Trader Bonus pool: ", 0) == 0; };
    ASSERT_TRUE(WaitFor(marketLoaded, 60)) << market.Pool()->Value;
    // An open Market goes offline and loads again by itself as the server goes and comes back.
    StopServer();
    ASSERT_TRUE(WaitFor([&] { return market.Pool()->Value == "Market is offline"; }, 90)) << market.Pool()->Value;
    StartServer();
    ASSERT_TRUE(WaitFor(marketLoaded, 60)) << "reloaded by itself: " << market.Pool()->Value;
    Ui().HandleKey(SDLK_ESCAPE);
    ASSERT_TRUE(WaitFor([&] { return !market.IsOpen() && Settled(); }));

    // Ranks shows the server's board, the save's figures while the server is gone, and the board again.
    menus::RanksScreen& ranks = Ui().Ranks();
    auto showing = [&](const std::string& start) { return ranks.Body()->Value.rfind(start, 0) == 0; };
    Tap(Find("Btn_Ranks"));
    ASSERT_TRUE(Shown(ranks.GetScreen()));
    ASSERT_TRUE(WaitFor([&] { return showing("<b>All 1 commander</b>"); })) << ranks.Body()->Value;
    StopServer();
    ASSERT_TRUE(WaitFor([&] { return showing("<b>The game server cannot be reached right now.</b>"); }, 90))
        << ranks.Body()->Value;
    StartServer();
    ASSERT_TRUE(WaitFor([&] { return showing("<b>All 1 commander</b>"); }, 60)) << "reloaded by itself";
}

// Signed in but offline, a sign-out cannot send the last progress: it says so, keeps it here, ends the
// session at the next connect, and brings it back at the next sign-in to the same account. The sign-in
// screen it ends on lets the player play offline with one tap, or Escape.
TEST_F(SettingsOnlineTest, AnOfflineSignOutKeepsTheUnsentProgressForTheNextSignIn) {
    SignUp("away@example.com", "Away");
    const std::string refresh = store->GetString(online::NakamaClient::RefreshKey);
    StopServer();
    net->Connection.Connect();
    ASSERT_TRUE(WaitFor([&] { return !net->Client.Connecting(); }));
    Save().AddPoints(120);
    Save().level = 3;
    Save().heroShards[2] = 1;
    Save().Save();

    OpenSettings();
    Tap(Settings().SignOutButton());
    EXPECT_EQ(Settings().Status()->Value,
              "Offline: progress not yet on your account stays on this device and is synced when you sign in "
              "to this account again");
    Tap(Settings().SignOutButton());
    ASSERT_TRUE(WaitFor([&] { return Shown(Ui().SignIn().LoginScreen()); }));
    EXPECT_EQ(Ui().SignIn().LoginStatus()->Value,
              "Signed out. Progress not yet on your account stays on this device until you sign in as "
              "away@example.com again");
    EXPECT_EQ(Save().level, 1);

    // Never trapped: offline play is on the screen, and Escape takes it too.
    EXPECT_TRUE(Ui().SignIn().OfflineButton().Background->GetNode()->ActiveSelf());
    EXPECT_TRUE(Ui().HandleKey(SDLK_ESCAPE));
    EXPECT_FALSE(Shown(Ui().SignIn().LoginScreen()));
    EXPECT_EQ(ToastText(), "Playing offline. Sign in from Online & Settings when you are connected");
    Frames(20);

    StartServer();
    ASSERT_NO_FATAL_FAILURE(SendAndVerify("away@example.com"));
    ASSERT_TRUE(WaitFor([&] { return !Shown(Ui().SignIn().EmailScreen()) && Settled(); }))
        << Ui().SignIn().EmailStatus()->Value;
    EXPECT_EQ(Save().totalPoints, 120);
    EXPECT_EQ(Save().level, 3);
    EXPECT_EQ(Save().heroShards[2], 1);
    const progression::SaveData cloud = CloudSave("away@example.com");
    EXPECT_EQ(cloud.totalPoints, 120) << "the kept progress reached the account";
    EXPECT_EQ(cloud.heroShards[2], 1);
    EXPECT_FALSE(net->Sync.HoldsKeptProgress());
    EXPECT_FALSE(StillRefreshes(refresh)) << "the old session was ended at the next connect";
}

// Signing in on a device whose offline progress and the account's each hold something the other lacks:
// both are shown and the player's choice is kept, on the device and on the account.
TEST_F(SettingsOnlineTest, SigningInAsksWhichProgressToKeepWhenEachLacksSomething) {
    SignUp("both@example.com", "Both");
    Save().AddPoints(150);
    Save().level = 2;
    Save().banners[0] = 1;
    Save().Save();
    net->Sync.Sync();
    ASSERT_TRUE(WaitFor([&] { return Settled(); }));
    bool out = false;
    net->Accounts.SignOut([&] { out = true; });
    ASSERT_TRUE(WaitFor([&] { return out && Settled(); }));
    Save().AddPoints(600);
    Save().level = 4;
    Save().heroShards[0] = 2;
    Save().Save();

    ASSERT_NO_FATAL_FAILURE(SendAndVerify("both@example.com"));
    menus::SignInScreens& signIn = Ui().SignIn();
    ASSERT_TRUE(WaitFor([&] { return Shown(signIn.ChoiceScreen()); })) << signIn.EmailStatus()->Value;
    EXPECT_NE(signIn.ChoiceInfo()->Value.find("<b>This device</b>\nLevel 4, 600 lifetime points, 600 to spend\n"
                                              "0 heroes, 2 hero shards, 0 banners and relics"),
              std::string::npos)
        << signIn.ChoiceInfo()->Value;
    EXPECT_NE(signIn.ChoiceInfo()->Value.find("<b>Your account</b>\nLevel 2, 150 lifetime points, 150 to spend\n"
                                              "0 heroes, 0 hero shards, 1 banners and relics"),
              std::string::npos);
    EXPECT_TRUE(Ui().HandleKey(SDLK_ESCAPE));
    EXPECT_TRUE(Shown(signIn.ChoiceScreen())) << "the question waits for an answer";

    Tap(signIn.KeepDeviceButton());
    ASSERT_TRUE(WaitFor([&] { return !Shown(signIn.ChoiceScreen()) && Settled(); }));
    EXPECT_EQ(Save().totalPoints, 600);
    EXPECT_EQ(Save().heroShards[0], 2);
    EXPECT_EQ(Save().banners[0], 0);
    EXPECT_EQ(Save().playerName, "Both");
    const progression::SaveData cloud = CloudSave("both@example.com");
    EXPECT_TRUE(online::ProgressMerge::SameProgress(cloud, Save())) << "the account holds the kept copy";
}

TEST_F(SettingsOnlineTest, DeleteIsDisarmedByAReopenAndDeletesEverything) {
    SignUp("gone@example.com", "Gone");
    ASSERT_TRUE(ServerAccount("gone@example.com"));
    Save().AddPoints(250);
    Save().level = 5;
    Save().soundOn = false;
    Save().Save();

    OpenSettings();
    Tap(Settings().DeleteButton());
    EXPECT_EQ(Settings().Status()->Value, "This deletes your account, save, scores and listings for ever");
    CloseSettings();
    OpenSettings();
    EXPECT_EQ(LabelOf(Settings().DeleteButton().Background->GetNode()), "Delete my account")
        << "a reopen disarms, as its warning line has gone";
    EXPECT_EQ(Settings().Status()->Value, "Online as Gone");

    Tap(Settings().DeleteButton());
    Tap(Settings().DeleteButton());
    EXPECT_EQ(LabelOf(Settings().DeleteButton().Background->GetNode()), "Delete my account");
    EXPECT_EQ(Settings().Status()->Value, "Deleting...");
    ASSERT_TRUE(WaitFor([&] { return Shown(Ui().SignIn().LoginScreen()); })) << Settings().Status()->Value;
    EXPECT_FALSE(Shown(Settings().GetScreen()));
    EXPECT_EQ(Ui().SignIn().LoginStatus()->Value, "Your account and its data were deleted");
    EXPECT_EQ(Ui().Title().NameField()->GetText(), "");
    EXPECT_FALSE(net->Client.SignedIn());

    // No field of the old save survives, here or in the store; nor the account on the server.
    const std::string fresh = progression::SaveData().ToJsonText();
    EXPECT_EQ(Save().ToJsonText(), fresh);
    engine::KeyValueStore stored(storeFile);
    EXPECT_EQ(progression::SaveData::Load(stored).ToJsonText(), fresh);
    EXPECT_EQ(Ui().Title().LevelText()->Value, "Campaign level 1");
    EXPECT_TRUE(presentation::Sfx::Enabled) << "the sound follows the fresh save";
    EXPECT_FALSE(ServerAccount("gone@example.com"));
}

TEST_F(SettingsTest, TheSoundSwitchIsStoredAndHeard) {
    OpenSettings();
    Tap(Settings().SoundButton());
    EXPECT_EQ(LabelOf(Settings().SoundButton().Background->GetNode()), "Sound: Off");
    EXPECT_FALSE(presentation::Sfx::Enabled);
    // Opened after the tap, so it reads the file as the tap left it: the switch is stored at once,
    // without waiting for Settings to close.
    engine::KeyValueStore stored(storeFile);
    EXPECT_FALSE(progression::SaveData::Load(stored).soundOn);
    Tap(Settings().SoundButton());
    EXPECT_EQ(LabelOf(Settings().SoundButton().Background->GetNode()), "Sound: On");
    EXPECT_TRUE(presentation::Sfx::Enabled);
}

TEST_F(SettingsTest, TheDocumentsOpenFromSettingsAndOverTheSignInScreen) {
    // Holds a reference to the screen, so both documents go through the same steps and differ only
    // in button and text.
    struct Case {
        menus::DocumentScreen& screen;
        const char* button;
        std::string document;
    } cases[] = {
        {Ui().Policy(), "Btn_Privacy Policy", menus::LegalDocuments::PrivacyPolicy()},
        {Ui().Terms(), "Btn_Terms of Service", menus::LegalDocuments::TermsOfService()},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.button);
        OpenSettings();
        Tap(Find(c.button));
        ASSERT_TRUE(Shown(c.screen.GetScreen()));
        EXPECT_EQ(c.screen.Text()->Value, c.document);
        ASSERT_TRUE(Ui().HandleKey(SDLK_ESCAPE)) << "Escape closes the front-most screen: the document";
        EXPECT_FALSE(Shown(c.screen.GetScreen()));
        EXPECT_TRUE(Shown(Settings().GetScreen()));
        CloseSettings();

        // Settings is closed by now, so the button tapped next belongs to the sign-in screen,
        // which offers the documents under the same names.
        Ui().SignIn().ShowLogin("");
        Frames(20);
        Tap(Find(c.button));
        ASSERT_TRUE(Shown(c.screen.GetScreen()));
        // Among siblings the later one is drawn in front, so a document with the lower index would
        // open hidden behind the sign-in screen.
        EXPECT_GT(c.screen.GetScreen()->GetNode()->SiblingIndex(),
                  Ui().SignIn().LoginScreen()->GetNode()->SiblingIndex())
            << "in front of the sign-in screen";
        // One Escape closes the document alone and leaves the sign-in screen beneath it open.
        ASSERT_TRUE(Ui().HandleKey(SDLK_ESCAPE));
        EXPECT_TRUE(Shown(Ui().SignIn().LoginScreen()));
        // Hidden directly to get back to the title, from which the next case opens Settings.
        Ui().Screens().Hide(Ui().SignIn().LoginScreen());
        Frames(20);
    }
}

// A launch of the game on the same settings store, as the player starts it again.
class ConsentTest : public MenusTest {
  protected:
    void Relaunch() {
        // Runs the fixture's own end and start, so store, ads and the menus are built anew. What a
        // test wants the new launch to see must be flushed to the file beforehand, and nodes found
        // earlier must not be used afterwards.
        MenusTest::TearDown();
        MenusTest::SetUp();  // ends one frame after start-up
    }
    bool Asked() { return Shown(Ui().Consent().GetScreen()); }
};

TEST_F(ConsentTest, AskedOnceAndOnlyInTheConsentRegion) {
    // The question needs both a region that requires it and no earlier answer. Stored 0 and stored
    // 1 are both answers, so a refusal is not asked about again either.
    struct Case {
        const char* lang;
        int stored;  // -1: never answered
        bool asked;
    } cases[] = {
        {"de_DE.UTF-8", -1, true},
        {"en_US.UTF-8", -1, false},
        {"de_DE.UTF-8", 0, false},
        {"de_DE.UTF-8", 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.lang) + " stored " + std::to_string(c.stored));
        // Lives until the end of the loop body, so the language still applies during the relaunch.
        test_support::ScopedLang lang(c.lang);
        // The store outlasts a relaunch, so the answer of the previous case has to go first. For
        // -1 the key then stays missing, which is not the same as a stored 0.
        store->DeleteKey(online::AdsService::ConsentKey);
        if (c.stored >= 0) store->SetInt(online::AdsService::ConsentKey, c.stored);
        // Writes the change out before the relaunch reads the store again.
        store->Flush();
        Relaunch();
        EXPECT_EQ(Asked(), c.asked);
    }
}

TEST_F(ConsentTest, TheAnswerIsStoredAndNeverAskedForAgain) {
    struct Case {
        const char* button;
        // 0 stands for non-personalised ads and 1 for personalised ones.
        int stored;
    } cases[] = {{"Btn_No, non-personalised ads", 0}, {"Btn_Yes, personalised ads", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        test_support::ScopedLang lang("de_DE.UTF-8");
        store->DeleteKey(online::AdsService::ConsentKey);
        store->Flush();
        Relaunch();
        ASSERT_TRUE(Asked());
        EXPECT_EQ(Find("Btn_X"), nullptr) << "only the two answers leave it";
        // False means the key was not used, so Escape cannot dismiss the question without an
        // answer.
        EXPECT_FALSE(Ui().HandleKey(SDLK_ESCAPE));
        Tap(Find(c.button));
        EXPECT_FALSE(Asked());
        EXPECT_EQ(store->GetInt(online::AdsService::ConsentKey), c.stored);
        // Asks the service directly, so the answer counts at once and not just from the next
        // launch.
        EXPECT_FALSE(ads->NeedsConsent());
        Relaunch();
        EXPECT_FALSE(Asked()) << "asked once";
    }
}

// The question says what the answer governs where it is asked: a phone's advertising ID, or on the
// desktop, which shows no adverts, nothing; the text the desktop shows fits its box.
TEST_F(ConsentTest, TheQuestionSaysWhatTheAnswerDoesOnAPhoneAndOnTheDesktop) {
    const std::string question =
        "\n\nMay our ad partner Ads Inc use your device's advertising ID to show ads that suit you? If you "
        "say "
        "no, you still get ads, but they are not personalised.\n\n";
    EXPECT_EQ(
        menus::AdsConsentScreen::ConsentText("Ads Inc", true),
        "Brakmoor is free. Rally Call can show a short ad that you choose to watch." + question +
            "You can reset your advertising ID or opt out of personalised ads at any time in your phone's "
            "settings.");
    EXPECT_EQ(
        menus::AdsConsentScreen::ConsentText("Ads Inc", false),
        "Brakmoor is free. On a phone, Rally Call can show a short ad that you choose to watch." + question +
            "The desktop game shows no adverts and sends nothing to the ad partner: your answer is kept on "
            "your computer and changes nothing here.");

    test_support::ScopedLang lang("de_DE.UTF-8");
    store->DeleteKey(online::AdsService::ConsentKey);
    store->Flush();
    Relaunch();
    ASSERT_TRUE(Asked());
    auto* info = Find("Info")->GetComponent<engine::ui::Text>();
    EXPECT_EQ(info->Value, menus::AdsConsentScreen::ConsentText(menus::LegalDocuments::AdProvider(), false));
    stage.Layout();
    EXPECT_LE(info->PreferredHeight(), info->GetNode()->GetRect().height) << "the whole text shows";
}

}  // namespace
}  // namespace menus_test
