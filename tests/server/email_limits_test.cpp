// E-mail sign-in codes against one client that tries many addresses, everyone at once, and someone
// who wants to learn which addresses play.
#include "server_fixture.h"

namespace servertest {
namespace {

using engine::Json;

class EmailLimitsTest : public OnEveryBackend<ServerTest> {
  protected:
    void SetUp() override { ServerTest::SetUp(); }
    Reply Send(const std::string& address, bool create, Client* from = nullptr) {
        return (from ? *from : *client)
            .Post(std::string("/v2/account/authenticate/custom?create=") + (create ? "true" : "false"),
                  records::ToJsonText(records::EmailAuthBody{"em:" + address, {"send", ""}}), Basic("defaultkey"));
    }
    Reply Verify(Client& from, const std::string& address, const std::string& code) {
        return from.Post("/v2/account/authenticate/custom?create=true",
                         records::ToJsonText(records::EmailAuthBody{"em:" + address, {"verify", code}}),
                         Basic("defaultkey"));
    }
};

// Both limits are counted per client, whatever address is named, so the test changes the address
// to show that this wins nothing.
TEST_P(EmailLimitsTest, OneClientAsksForAndTriesOnlySoManyCodes) {
    config.email_sends_per_client_hour = 4;
    config.email_checks_per_client_hour = 6;
    StartServer();
    for (int i = 0; i < 4; ++i) EXPECT_EQ(Send("p" + std::to_string(i) + "@example.com", true).Message(), "code_sent");
    EXPECT_EQ(Send("p9@example.com", true).status, 429) << "a fifth address from the same client";
    // The refused fifth request must not have sent a mail on its way to the 429.
    EXPECT_EQ(MailCount(), 4);
    // The six tries that are allowed fail as wrong codes with 401. Only the seventh is answered
    // with 429, although p1 has had no wrong code before.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(Email("p0@example.com", "verify", "000000").status, 401);
    EXPECT_EQ(Email("p1@example.com", "verify", "000000").status, 429) << "a seventh try, on another address";
    clock.Advance(15 * 60);  // a quarter of an hour brings one send back
    EXPECT_EQ(Send("p5@example.com", true).Message(), "code_sent");
}

// Everyone together asks for only so many codes a minute, which spares the mail server; a client's
// first code of the hour is not refused by it, so a crowd cannot keep a player from signing in.
TEST_P(EmailLimitsTest, EveryoneTogetherIsLimitedButNotAFirstCode) {
    config.email_sends_per_minute = 3;
    StartServer();
    Client crowd(port, "127.0.0.2");
    for (int i = 0; i < 4; ++i)  // its first, then three for everyone
        EXPECT_EQ(Send("q" + std::to_string(i) + "@example.com", true, &crowd).Message(), "code_sent");
    EXPECT_EQ(Send("q4@example.com", true, &crowd).status, 429);
    EXPECT_EQ(Send("player@example.com", true).Message(), "code_sent") << "a first code from another address";
    EXPECT_EQ(Send("q5@example.com", true).status, 429) << "its second is one of everyone's";
    clock.Advance(60);
    EXPECT_EQ(Send("q4@example.com", true, &crowd).Message(), "code_sent");
}

// Strangers asking for codes and trying wrong ones for someone's address use up their own tries: the
// owner's code still works.
TEST_P(EmailLimitsTest, StrangersWrongCodesDoNotLockTheOwnerOut) {
    StartServer();
    for (int stranger = 2; stranger < 6; ++stranger) {
        Client from(port, "127.0.0." + std::to_string(stranger));
        ASSERT_EQ(Send("victim@example.com", true, &from).Message(), "code_sent");
        for (int i = 0; i < 5; ++i) Verify(from, "victim@example.com", "000000");
        clock.Advance(31);
    }
    ASSERT_EQ(Send("victim@example.com", true).Message(), "code_sent");
    EXPECT_EQ(Email("victim@example.com", "verify", LastMailedCode()).status, 200);
}

TEST_P(EmailLimitsTest, AClientTakesOnlySoManyWrongCodesADayOnOneAddress) {
    config.email_wrong_tries_per_day = 7;
    StartServer();
    int wrong = 0;
    for (int code = 0; code < 2; ++code) {
        ASSERT_EQ(Send("r@example.com", true).Message(), "code_sent");
        for (int i = 0; i < 5 && wrong < 7; ++i, ++wrong) Email("r@example.com", "verify", "000000");
        clock.Advance(31);
    }
    ASSERT_EQ(Send("r@example.com", true).Message(), "code_sent");
    // The right code is refused too until the day is over, so this client cannot go on guessing with new
    // codes.
    std::string code = LastMailedCode();
    EXPECT_EQ(Email("r@example.com", "verify", code).status, 429);
    clock.Advance(86400);
    EXPECT_EQ(Email("r@example.com", "verify", code).status, 401) << "that code has expired by now";
    clock.Advance(31);
    ASSERT_EQ(Send("r@example.com", true).Message(), "code_sent");
    EXPECT_EQ(Email("r@example.com", "verify", LastMailedCode()).status, 200);
}

// The counts are kept in the database: stopping the server, or asking another one that shares it,
// forgives nothing.
TEST_P(EmailLimitsTest, ARestartForgivesNoCount) {
    // Both allowances are used up before the stop, two sends and three wrong tries. The clock
    // stands still over the restart, so no allowance can have come back with time.
    config.email_sends_per_client_hour = 2;
    config.email_wrong_tries_per_day = 3;
    StartServer();
    ASSERT_EQ(Send("s@example.com", true).Message(), "code_sent");
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Email("s@example.com", "verify", "000000").status, 401);
    ASSERT_EQ(Send("t@example.com", true).Message(), "code_sent");
    StopServer();
    StartServer();
    // A third address has no history of its own, so only the client's count can refuse it.
    EXPECT_EQ(Send("u@example.com", true).status, 429) << "the client's sends";
    EXPECT_EQ(Email("s@example.com", "verify", "000000").status, 429) << "the address's wrong tries";
}

TEST_P(EmailLimitsTest, SendingAnswersAlikeForKnownAndUnknownAddresses) {
    StartServer();
    ASSERT_EQ(Send("known@example.com", true).Message(), "code_sent");
    // Verifying the code with success is what makes this address a known one before the two are
    // compared.
    ASSERT_EQ(Email("known@example.com", "verify", LastMailedCode()).status, 200);
    clock.Advance(31);
    int mails = MailCount();
    // With create=false, an unknown address could easily be answered with an error. The replies
    // are compared with each other and not with a fixed text, so the wording may change as long as
    // it changes for both.
    Reply known = Send("known@example.com", false);
    Reply unknown = Send("stranger@example.com", false);
    EXPECT_EQ(known.status, unknown.status);
    EXPECT_EQ(known.body, unknown.body);
    EXPECT_EQ(MailCount(), mails + 1) << "only the account's owner gets a mail";
    // Checking a code does not tell either.
    Reply wrongKnown = client->Post("/v2/account/authenticate/custom?create=false",
                                    records::ToJsonText(records::EmailAuthBody{"em:known@example.com", {"verify", "1"}}),
                                    Basic("defaultkey"));
    Reply wrongUnknown =
        client->Post("/v2/account/authenticate/custom?create=false",
                     records::ToJsonText(records::EmailAuthBody{"em:stranger@example.com", {"verify", "1"}}),
                     Basic("defaultkey"));
    EXPECT_EQ(wrongKnown.body, wrongUnknown.body);
}

// TEST_P cases run only for a suite that has been instantiated, so this line has to name the
// fixture used above.
BRAKMOOR_ON_EVERY_BACKEND(EmailLimitsTest);

}  // namespace
}  // namespace servertest
