// Signing in by e-mail code, choosing a name, signing out and deleting the account, against the server.
#include "engine/net/network.h"
#include "engine/text.h"
#include "online/email_address.h"
#include "online_fixture.h"
#include "server/net/http_transport.h"

namespace onlinetest {
namespace {

using online::NakamaClient;

// Each test gets a running server and a client that is not signed in yet. EmailSignIn returns
// whether the account still needs a name: true for a new account, false for one that has its name.
class SignInTest : public OnlineTest {
  protected:
    void SetUp() override {
        OnlineTest::SetUp();
        StartServer();
        MakeClient();
    }
    // Returns whether the name was free. A timeout is recorded as a failure and also gives false,
    // so a test that expects a refusal still fails when no answer came.
    bool ChooseName(const std::string& name) {
        std::optional<bool> free;
        net->Accounts.ChooseName(name, [&](bool ok) { free = ok; });
        EXPECT_TRUE(RunUntil([&] { return free.has_value(); }));
        return free.value_or(false);
    }
    // Returns the message of a verification that must fail; a sign-in that succeeds is reported as
    // a test failure by the callback. An empty string stands for no answer yet, so the message
    // itself must not be empty.
    std::string VerifyFailure(const std::string& address, const std::string& code) {
        std::string failure;
        net->Accounts.EmailVerify(
            address, code, [](bool) { ADD_FAILURE() << "signed in"; },
            [&](const std::string& why) { failure = why; });
        EXPECT_TRUE(RunUntil([&] { return !failure.empty(); }));
        return failure;
    }
};

TEST(CleanEmailTest, AddressesAreTrimmedLowerCasedAndChecked) {
    struct Case {
        std::string typed, cleaned, why;
    };
    const std::string tooBad = "That email address does not look right";
    // The domain part with its @ has 12 characters, so 108 letters make 120, the longest address
    // accepted here, and 109 make 121, which is refused. The Gmail cases mix upper and lower case
    // and use both domains.
    for (const Case& c : std::vector<Case>{
             {"  Pilot@Example.COM ", "pilot@example.com", ""},
             {"", "", "Enter your email address"},
             {"   ", "", "Enter your email address"},
             {"a..b@example.com", "", tooBad},
             {"no-at-sign.example.com", "", tooBad},
             {std::string(109, 'a') + "@example.com", "", tooBad},  // 121 characters
             {std::string(108, 'a') + "@example.com", std::string(108, 'a') + "@example.com", ""},
             {"Commander@GMAIL.com", "", "For a Gmail address, please use Sign in with Google"},
             {"x@googlemail.com", "", "For a Gmail address, please use Sign in with Google"},
         }) {
        // Made anew for each case, so an accepted address must leave it empty. A refused address
        // gives no value, which value_or turns into the empty text of the table.
        std::string why;
        auto cleaned = online::CleanEmail(c.typed, why);
        EXPECT_EQ(cleaned.value_or(""), c.cleaned) << c.typed;
        EXPECT_EQ(why, c.why) << c.typed;
    }
}

TEST_F(SignInTest, AnEmailCodeSignsInANewAccountThatThenChoosesItsName) {
    // Both values are changed before the sign-in, to tell afterwards whether the sign-in overwrote
    // them.
    save->totalPoints = 300;  // progress made offline on this device starts the new account
    save->soundOn = false;
    EXPECT_EQ(EmailSignIn(" Pilot@Example.com"), true) << "a new account needs a name";
    EXPECT_TRUE(net->Client.Online());
    EXPECT_TRUE(net->Client.SignedIn());
    EXPECT_EQ(save->email, "pilot@example.com");
    EXPECT_EQ(save->signInMethod, "email");
    EXPECT_TRUE(save->onlineEnabled);
    EXPECT_EQ(save->totalPoints, 300) << "no cloud save: the device's progress stays";
    EXPECT_FALSE(save->soundOn) << "the sound switch is this machine's";
    EXPECT_TRUE(net->Client.Season.has_value());

    EXPECT_TRUE(ChooseName("Aurelia"));
    EXPECT_EQ(net->Client.Status(), "Online as Aurelia");
    // The first sync has to end before the client is replaced below, or the new client would start
    // in the middle of it.
    ASSERT_TRUE(RunUntil([&] { return !net->Sync.Syncing() && Calls("submit_run") >= 1; }));

    // The next start of the game signs in again by itself, name and all.
    save->playerName.clear();
    MakeClient();
    std::optional<bool> online;
    net->Connection.Connect([&](bool ok) { online = ok; });
    ASSERT_TRUE(RunUntil([&] { return online.has_value(); }));
    EXPECT_TRUE(*online);

    // Signing in again on a fresh machine finds the name.
    save->ResetInPlace();
    // Without the refresh token and with an empty save, nothing on this side knows the name any
    // more. The sign-in can return false, for no name needed, only because the server remembers
    // it.
    store->DeleteKey(NakamaClient::RefreshKey);
    EXPECT_EQ(EmailSignIn("pilot@example.com"), false);
    EXPECT_EQ(save->playerName, "Aurelia");
}

TEST_F(SignInTest, WrongAndShortCodesAreRefusedWithTheirMessages) {
    bool sent = false;
    net->Accounts.EmailSendCode("codes@example.com", [&] { sent = true; }, {});
    ASSERT_TRUE(RunUntil([&] { return sent; }));
    const std::string code = LastMailedCode();
    ASSERT_EQ(code.size(), 6u);

    EXPECT_EQ(VerifyFailure("codes@example.com", "12345"), "Enter the 6-digit code from the email");
    // The wrong code must differ from the mailed one whatever that is: if 000000 was mailed,
    // 111111 is tried, otherwise 000000.
    const std::string wrong = code == "000000" ? "111111" : "000000";
    std::string refused = VerifyFailure("codes@example.com", wrong);
    EXPECT_FALSE(refused.empty());
    // The wording of the server's message is left open; the check is only that the first character
    // is not a lower-case letter.
    EXPECT_TRUE(refused[0] < 'a' || refused[0] > 'z') << "server texts start with a capital: " << refused;
    EXPECT_FALSE(net->Client.SignedIn());
    EXPECT_EQ(net->Client.Status(), "Not signed in");

    std::optional<bool> needsName;
    // The same code is used after two failed attempts, so this also shows that a short code and a
    // wrong one do not use it up.
    net->Accounts.EmailVerify("codes@example.com", " " + code + " ", [&](bool needs) { needsName = needs; },
                              {});
    ASSERT_TRUE(RunUntil([&] { return needsName.has_value(); })) << "spaces around the code are trimmed";
}

TEST_F(SignInTest, ARequestWhileConnectingIsRefusedAndAnUnreachableServerSaysSo) {
    bool sent = false;
    net->Accounts.EmailSendCode("busy@example.com", [&] { sent = true; }, {});
    ASSERT_TRUE(RunUntil([&] { return sent; }));
    std::string second;
    // No frame runs between the two calls, so the first is still connecting when the second is
    // made. The second is refused before EmailVerify returns, which is why its message is checked
    // without a wait.
    net->Accounts.EmailVerify("busy@example.com", LastMailedCode(), {}, {});
    net->Accounts.EmailVerify("busy@example.com", LastMailedCode(), {},
                              [&](const std::string& why) { second = why; });
    EXPECT_EQ(second, "Please wait, connecting...");
    // The first verification has to finish before the server stops, so that the failure below
    // belongs to the code request alone.
    ASSERT_TRUE(RunUntil([&] { return !net->Client.Connecting(); }));

    StopServer();
    std::string failure;
    net->Accounts.EmailSendCode("later@example.com", {}, [&](const std::string& why) { failure = why; });
    ASSERT_TRUE(RunUntil([&] { return !failure.empty(); }));
    EXPECT_EQ(failure, NakamaClient::UnreachableMessage);
    EXPECT_TRUE(net->Client.Unreachable());
}

// A server of another version on loopback: every request gets one error record.
class FixedErrorServer final : public server::HttpHandler {
  public:
    // The transport gets a reference to this object as its handler, so the object must stay where
    // it is for as long as the transport runs.
    explicit FixedErrorServer(std::string body) : body(std::move(body)), transport({}, *this) {}
    // Stop runs in the destructor body, while the text and the overrides still exist; the members
    // are destroyed after it returns.
    ~FixedErrorServer() override { transport.Stop(); }
    // Returns the port the transport listens on, which the test puts into the client's
    // configuration.
    int Start() { return transport.Start(); }
    server::HttpResponse Handle(const server::HttpRequest&) override { return {400, body}; }
    std::variant<std::shared_ptr<server::SocketSession>, server::HttpResponse> Upgrade(
        const server::HttpRequest&) override {
        return server::HttpResponse{404, ""};
    }

  private:
    // Declared before the transport, so it is set before the transport is constructed and
    // destroyed after it.
    const std::string body;
    server::HttpTransport transport;
};

TEST_F(SignInTest, TheCodeSentIsReadFromItsFieldAndFromTheMessageOfAServerFromBeforeIt) {
    EXPECT_EQ(EmailSignIn("field@example.com"), true) << "this server names the code sent in its field";

    struct Case {
        std::string body, failure;
    };
    // The refusal field decides when it is there: code_sent in it counts as sent whatever the
    // message says, and another value counts as a failure even if the message is code_sent.
    // Without the field the message decides. A failure is shown with a capital first letter, so
    // "not now" becomes "Not now".
    for (const Case& c : std::vector<Case>{
             {R"({"error":"code_sent","code":9,"message":"code_sent"})", ""},
             {R"({"error":"check your inbox","code":9,"message":"check your inbox","refusal":"code_sent"})",
              ""},
             {R"({"error":"code_sent","code":9,"message":"code_sent","refusal":"progress_behind"})",
              "Code_sent"},
             {R"({"error":"not now","code":9,"message":"not now"})", "Not now"},
         }) {
        FixedErrorServer other(c.body);
        const int otherPort = other.Start();
        MakeClient([&](online::ServerConfig& config) { config.Port = otherPort; });
        bool sent = false;
        std::string failure;
        net->Accounts.EmailSendCode(
            "older@example.com", [&] { sent = true; }, [&](const std::string& why) { failure = why; });
        ASSERT_TRUE(RunUntil([&] { return sent || !failure.empty(); })) << c.body;
        // An empty failure in the table means that the code counts as sent. Both results are
        // checked, so a reply that ran both callbacks would fail.
        EXPECT_EQ(sent, c.failure.empty()) << c.body;
        EXPECT_EQ(failure, c.failure) << c.body;
        // The client goes before the server it talks to, which is destroyed at the end of this
        // pass of the loop.
        net.reset();
    }
}

TEST_F(SignInTest, ATakenNameIsRefusedAndLeavesNoName) {
    ASSERT_EQ(EmailSignIn("first@example.com"), true);
    ASSERT_TRUE(ChooseName("Varga"));
    // The first account's sync must be over before the save is reset, or it could still work on
    // the save that the second account is about to use.
    ASSERT_TRUE(RunUntil([&] { return !net->Sync.Syncing(); }));

    save->ResetInPlace();
    store->DeleteKey(NakamaClient::RefreshKey);
    ASSERT_EQ(EmailSignIn("second@example.com"), true);
    EXPECT_FALSE(ChooseName("varga")) << "names differing only in case clash";
    EXPECT_EQ(save->playerName, "");

    // A rename that clashes is reported through NameTaken with the refused name.
    std::string taken;
    net->Profile.NameTaken = [&](const std::string& name) { taken = name; };
    // Written straight into the save, without ChooseName, so that Send itself meets the clash. The
    // refusal then arrives twice: as false in the callback and through NameTaken.
    save->playerName = "VARGA";
    std::optional<bool> free;
    net->Profile.Send([&](bool ok) { free = ok; });
    ASSERT_TRUE(RunUntil([&] { return free.has_value(); }));
    EXPECT_FALSE(*free);
    EXPECT_EQ(taken, "VARGA");
}

TEST_F(SignInTest, SigningOutWhileOfflineResetsTheSaveAtOnce) {
    ASSERT_EQ(EmailSignIn("leaver@example.com"), true);
    ASSERT_TRUE(ChooseName("Leaver"));
    ASSERT_TRUE(RunUntil([&] { return !net->Sync.Syncing(); }));
    StopServer();
    MakeClient();  // started again without a server: signed in, offline
    // Two values that the reset treats differently: sendPercent keeps its 75, while the level goes
    // from 4 back to 1.
    save->sendPercent = 75;
    save->level = 4;
    bool done = false;
    net->Accounts.SignOut([&] { done = true; });
    // Checked without a wait, so SignOut has to run its callback before it returns when the client
    // is offline.
    EXPECT_TRUE(done) << "nothing to wait for";
    EXPECT_FALSE(net->Client.SignedIn());
    EXPECT_EQ(net->Client.Status(), "Signed out");
    EXPECT_EQ(save->level, 1);
    EXPECT_EQ(save->playerName, "");
    EXPECT_EQ(save->sendPercent, 75);
    // Reads the stored text back instead of trusting the save in memory: a reset that was not
    // written would bring level 4 back at the next start.
    auto stored = progression::SaveData::FromText(store->GetString(progression::SaveData::StorageKey));
    EXPECT_EQ(stored.level, 1) << "the reset is stored";
}

TEST_F(SignInTest, SigningOutOnlineSyncsFirst) {
    ASSERT_EQ(EmailSignIn("syncer@example.com"), true);
    ASSERT_TRUE(ChooseName("Syncer"));
    ASSERT_TRUE(RunUntil([&] { return !net->Sync.Syncing(); }));
    // Counted after the first sync has ended, so exactly one more save_progress call must come
    // from the sign-out.
    const int before = Calls("save_progress");
    save->AddPoints(40);
    bool done = false;
    net->Accounts.SignOut([&] { done = true; });
    ASSERT_TRUE(RunUntil([&] { return done; }));
    EXPECT_EQ(Calls("save_progress"), before + 1);
    EXPECT_EQ(save->totalPoints, 0);

    // The sign-out has set the points to 0, so the 40 found after this sign-in can only have come
    // from the server. The account has its name, hence false.
    ASSERT_EQ(EmailSignIn("syncer@example.com"), false);
    EXPECT_EQ(save->totalPoints, 40) << "the last points reached the cloud before the sign-out";
}

TEST_F(SignInTest, AClientGoneMidSequenceLeavesNoRoutineToRunIntoItsParts) {
    // Other routines may be running already, so the count at the end is compared with this one and
    // not with zero.
    const size_t idle = engine::Routines().Count();
    ASSERT_EQ(EmailSignIn("closer@example.com"), true);
    // The name starts the after-connect sequence, which awaits the sync part's pull, and a sync; the
    // sign-out waits on that sync. The client goes while they all wait on the server.
    ASSERT_TRUE(ChooseName("Closer"));
    save->AddPoints(40);
    net->Accounts.SignOut();
    // Makes sure that something is really waiting when the client goes; otherwise the check at the
    // end would pass without testing anything.
    ASSERT_GT(engine::Routines().Count(), idle);
    net.reset();
    // The server's answers still arrive: a routine left running would resume into the parts' freed
    // members (which AddressSanitizer reports).
    ASSERT_TRUE(RunUntil([&] { return engine::net::MainNetwork().InFlight() == 0; }));
    // One more frame after the last answer, so that a routine woken by it would get its turn
    // before the count is taken.
    Frame();
    EXPECT_EQ(engine::Routines().Count(), idle) << "every routine of the client ended with it";
}

TEST_F(SignInTest, ADeletedAccountIsForgottenHereAndGoneOnTheServer) {
    ASSERT_EQ(EmailSignIn("gone@example.com"), true);
    ASSERT_TRUE(ChooseName("Gone"));
    // The after-connect sequence and the first sync have finished: nothing is in flight.
    ASSERT_TRUE(RunUntil([&] {
        return Calls("register_profile") >= 1 && !net->Sync.Syncing() &&
               engine::net::MainNetwork().InFlight() == 0;
    }));
    bool deleted = false;
    net->Accounts.DeleteAccount([&] { deleted = true; }, {});
    ASSERT_TRUE(RunUntil([&] { return deleted; }));
    // The local side forgets the account completely: no sign-in, no connection and no season are
    // left, and the status names the reason.
    EXPECT_FALSE(net->Client.SignedIn());
    EXPECT_FALSE(net->Client.Online());
    EXPECT_FALSE(net->Client.Season.has_value());
    EXPECT_EQ(net->Client.Status(), "Account deleted");

    // The save still holds the old account's progress and name, so it is emptied before the
    // address signs up again.
    save->ResetInPlace();
    EXPECT_EQ(EmailSignIn("gone@example.com"), true) << "the same address makes a new account";
    EXPECT_TRUE(ChooseName("Gone")) << "the old name is free again";
}

}  // namespace
}  // namespace onlinetest
