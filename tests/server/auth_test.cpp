// Every way to get a session, and every way it is refused.
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/base64.h"
#include "engine/log.h"
#include "engine/text.h"
#include "google_keys.h"
#include "server/auth/jwt.h"
#include "server/core/crypto.h"
#include "server_fixture.h"

namespace servertest {
namespace {

// The Email and Google fixtures below build on this class. The tests are TEST_P, so each body runs
// once per backend its suite is instantiated with, and a test must not rely on what one backend
// alone does.
class AuthTest : public OnEveryBackend<ServerTest> {
  protected:
    // The parent's SetUp goes first and the server starts last, so a test body finds it already
    // running. A fixture that needs other settings has to make them before StartServer, as
    // GoogleTest does.
    void SetUp() override {
        ServerTest::SetUp();
        StartServer();
    }
    // The refresh call is authorised by the server key, not by a session: the token travels in the
    // body. That is why it still works once the session token has expired. The second parameter
    // lets a test send a wrong key with a good token.
    Reply Refresh(const std::string& token, const std::string& key = "defaultkey") {
        return client->Post("/v2/account/session/refresh", records::ToJsonText(records::RefreshBody{token}),
                            Basic(key));
    }
};

TEST_P(AuthTest, CallsWithoutSessionNeedTheServerKey) {
    const std::string body = R"({"id":"device-0123456789"})";
    struct Case {
        const char* what;
        std::string authorization;
    };
    // Basic credentials are "user:password" in Base64, and the server key belongs in the user
    // half. ":defaultkey" has the right key in the password half, and the bearer case has it under
    // the wrong scheme, so both must fail although the key itself is right.
    for (const Case& c : {Case{"no header", ""}, Case{"wrong key", Basic("otherkey")},
                          Case{"key as password", "Basic " + engine::Base64Encode(":defaultkey")},
                          Case{"not Base64", "Basic %%%"}, Case{"bearer instead", Bearer("defaultkey")}}) {
        Reply reply = client->Post("/v2/account/authenticate/device", body, c.authorization);
        EXPECT_EQ(reply.status, 401) << c.what;
        // A reply without a code field yields 0 here, which fails the comparison with 16 instead
        // of passing unnoticed.
        EXPECT_EQ(reply.Json().value("code", 0), 16) << c.what;
    }
    // The same body succeeds once the header is right, so the refusals above came from the header
    // and not from the device id.
    EXPECT_EQ(client->Post("/v2/account/authenticate/device", body, Basic("defaultkey")).status, 200);
}

TEST_P(AuthTest, DeviceAccountsAreMadeOnceAndFoundWithCreateFalse) {
    // With create=false an unknown device gets 404 and no account is made. If this call had made
    // one, the next call would not report created as true.
    EXPECT_EQ(AuthDevice("phone-0123456789", false).status, 404);

    Reply first = AuthDevice("phone-0123456789");
    ASSERT_EQ(first.status, 200) << first.body;
    EXPECT_TRUE(first.Json()["created"].get<bool>());
    Reply again = AuthDevice("phone-0123456789", false);
    ASSERT_EQ(again.status, 200);
    EXPECT_FALSE(again.Json()["created"].get<bool>());

    // The ids are fetched through the two session tokens, so this proves that both sign-ins lead
    // to one account, which the created flags alone would not show.
    std::string firstId = Account(first.Json()["token"]).Json()["user"]["id"];
    std::string againId = Account(again.Json()["token"]).Json()["user"]["id"];
    EXPECT_EQ(firstId, againId);
    EXPECT_EQ(AuthDevice("short").status, 400);
}

TEST_P(AuthTest, SessionTokensCarryNakamasClaims) {
    records::Session session = NewDeviceSession("phone-0123456789");
    // SplitJwt is given no key, so it shows what the token says and proves nothing about the
    // signature. The Account call below is what shows that the server accepts the token.
    auto parts = server::SplitJwt(session.token);
    ASSERT_TRUE(parts);
    EXPECT_EQ(parts->header["alg"], "HS256");
    for (const char* claim : {"tid", "uid", "usn", "vrs", "exp", "iat"})
        EXPECT_TRUE(parts->claims.contains(claim)) << claim;
    // Only the difference of the two times is checked, so the result does not depend on what the
    // test clock reads.
    EXPECT_EQ(parts->claims["exp"].get<std::int64_t>() - parts->claims["iat"].get<std::int64_t>(),
              config.session_lifetime);
    Reply account = Account(session.token);
    ASSERT_EQ(account.status, 200);
    EXPECT_EQ(account.Json()["user"]["id"], parts->claims["uid"]);
    EXPECT_EQ(account.Json()["user"]["username"], parts->claims["usn"]);
    EXPECT_TRUE(account.Json()["user"].contains("display_name"));
    // An account without Google has the field as an empty text; a missing or null field would fail
    // here.
    EXPECT_EQ(account.Json()["user"]["google_id"], "");
}

TEST_P(AuthTest, ForgedExpiredAndRevokedSessionTokensAreRefused) {
    records::Session session = NewDeviceSession("phone-0123456789");
    auto parts = server::SplitJwt(session.token);
    ASSERT_TRUE(parts);
    engine::Json otherUser = parts->claims;
    otherUser["uid"] = "someone-else";
    // Keeps everything up to the first dot and from the last dot on, and swaps the middle: "h.c.s"
    // becomes "h." + new claims + ".s". The signature is genuine but was made over the old claims.
    std::string tamperedClaims = session.token.substr(0, session.token.find('.') + 1) +
                                 engine::Base64UrlEncode(otherUser.dump()) +
                                 session.token.substr(session.token.rfind('.'));
    struct Case {
        const char* what;
        std::string token;
    };
    // The "another key" case carries the real claims, so only its signature can give it away. The
    // refresh token was really issued by the server, so it must be refused for its kind.
    for (const Case& c :
         {Case{"empty", ""}, Case{"garbage", "not.a.token"}, Case{"claims changed", tamperedClaims},
          Case{"signed with another key", server::SignHs256(parts->claims, "guessed-key")},
          Case{"refresh token as session", session.refresh_token}}) {
        EXPECT_EQ(Account(c.token).status, 401) << c.what;
        // Account calls and RPCs are both tried, so a route that skipped the session check would
        // show up.
        EXPECT_EQ(Rpc(c.token, "season_info", "{}").status, 401) << c.what;
    }

    // The fixture's clock moves instead of the test sleeping. One second past the lifetime puts
    // the time beyond the token's exp claim.
    clock.Advance(config.session_lifetime + 1);
    EXPECT_EQ(Account(session.token).status, 401) << "expired";

    // The first session has expired by now, so revocation needs a fresh one. It is shown to work
    // before the logout; otherwise the last 401 could have another cause.
    records::Session fresh = NewDeviceSession("phone-0123456789");
    ASSERT_EQ(Account(fresh.token).status, 200);
    EXPECT_EQ(client->Post("/v2/session/logout", "{}", Bearer(fresh.token)).status, 200);
    EXPECT_EQ(Account(fresh.token).status, 401) << "revoked";
}

TEST_P(AuthTest, RefreshGivesANewSessionUntilTheRefreshTokenExpiresOrIsRevoked) {
    records::Session session = NewDeviceSession("phone-0123456789");
    // Needs a refresh_lifetime longer than the session lifetime plus ten seconds, or the refresh
    // below would fail for expiry too.
    clock.Advance(config.session_lifetime + 10);
    ASSERT_EQ(Account(session.token).status, 401);
    Reply renewed = Refresh(session.refresh_token);
    ASSERT_EQ(renewed.status, 200) << renewed.body;
    EXPECT_EQ(Account(renewed.Json()["token"]).status, 200);
    EXPECT_FALSE(renewed.Json()["refresh_token"].get<std::string>().empty());

    // The clock has not moved since the renewal, so the replaced token is still within its grace
    // and only the wrong key can cause this 401.
    EXPECT_EQ(Refresh(session.refresh_token, "wrongkey").status, 401);
    EXPECT_EQ(Refresh(renewed.Json()["token"]).status, 401) << "a session token is no refresh token";
    EXPECT_EQ(Refresh("").status, 401);

    // The renewed token was issued at the current time, so this step lands exactly on its expiry:
    // a refresh token is already refused in the second its lifetime runs out.
    clock.Advance(config.refresh_lifetime);
    EXPECT_EQ(Refresh(renewed.Json()["refresh_token"]).status, 401) << "expired";

    // The same device id finds the same account and opens a new session. Logging out with the
    // session token must end the refresh token issued beside it as well.
    records::Session other = NewDeviceSession("phone-0123456789");
    client->Post("/v2/session/logout", "{}", Bearer(other.token));
    EXPECT_EQ(Refresh(other.refresh_token).status, 401) << "revoked";
}

// A refresh replaces the refresh token. The one replaced still works for a few seconds, for a reply
// that got lost on the way; used later, or two replacements on, it can only be a copy in other hands,
// and the whole session ends, for the copy and for its owner.
TEST_P(AuthTest, ARefreshTokenWorksOnceAndAReplacedOneUsedLateEndsItsSession) {
    records::Session session = NewDeviceSession("phone-0123456789");
    // A second session of the same account, opened with the same device id. It must outlive the
    // first, since reuse of a token ends one session and not the whole account.
    records::Session bystander = NewDeviceSession("phone-0123456789");
    Reply first = Refresh(session.refresh_token);
    ASSERT_EQ(first.status, 200) << first.body;
    const std::string next = first.Json()["refresh_token"];
    EXPECT_NE(next, session.refresh_token);
    // The new expiry counts from the moment of the refresh, not from the first sign-in, so a
    // player who keeps refreshing is not signed out.
    EXPECT_EQ(server::SplitJwt(next)->claims["exp"].get<std::int64_t>(),
              clock.Unix() + config.refresh_lifetime)
        << "the replacement lasts as long as a new sign-in's";

    // The grace includes its last second: a token replaced at time t still works at t +
    // refresh_grace and fails at t + refresh_grace + 1, the step taken further down.
    clock.Advance(config.refresh_grace);
    Reply retry = Refresh(session.refresh_token);
    ASSERT_EQ(retry.status, 200) << "within the grace " << retry.body;
    EXPECT_EQ(Account(retry.Json()["token"]).status, 200);

    clock.Advance(1);
    EXPECT_EQ(Refresh(session.refresh_token).status, 401) << "after the grace";
    // Both replies were good until the refused call above, which ended the session. The order
    // matters: checked before that call, their tokens would still work.
    for (const Reply& given : {first, retry}) {
        EXPECT_EQ(Account(given.Json()["token"]).status, 401) << "the session ended";
        EXPECT_EQ(Refresh(given.Json()["refresh_token"]).status, 401) << "the session ended";
    }
    EXPECT_EQ(Account(bystander.token).status, 200) << "the player's other sessions go on";
    EXPECT_EQ(Refresh(bystander.refresh_token).status, 200);

    // Two replacements on, even within the grace.
    records::Session chain = NewDeviceSession("phone-0123456789");
    // The clock stands still here, so time cannot be the reason. With tokens A, B and C issued in
    // turn, using B to get C puts A two replacements back; A is then refused and takes C's session
    // down with it.
    Reply one = Refresh(chain.refresh_token);
    Reply two = Refresh(one.Json()["refresh_token"]);
    ASSERT_EQ(two.status, 200);
    EXPECT_EQ(Refresh(chain.refresh_token).status, 401);
    EXPECT_EQ(Account(two.Json()["token"]).status, 401);
}

// Adds nothing to AuthTest but a suite name of its own, so the email tests are instantiated and
// filtered apart from the AuthTest ones.
class EmailTest : public AuthTest {};

TEST_P(EmailTest, SendStepMailsACodeThatSignsInOnce) {
    // The address is sent with capitals and a trailing space and used below in lower case without
    // it, so both forms must lead to the same stored code. Success of this step is reported as a
    // 400 with its own message, not as a 200.
    Reply sent = Email("Pilot@Example.com ", "send", "");
    EXPECT_EQ(sent.status, 400);
    EXPECT_EQ(sent.Message(), "code_sent");
    // The answer names the code sent in a field of its own, after the bytes that games from before the
    // field read for it.
    EXPECT_EQ(sent.body, R"({"error":"code_sent","code":9,"message":"code_sent","refusal":"code_sent"})");
    EXPECT_EQ(sent.Json()["refusal"], records::RefusalCodeSent);
    std::string code = LastMailedCode();
    ASSERT_EQ(code.size(), 6u);

    // Spaces around a typed or pasted code are ignored. The account is made at this step, not when
    // the code was sent, hence created is true.
    Reply session = Email("pilot@example.com", "", " " + code + " ");
    ASSERT_EQ(session.status, 200) << session.body;
    EXPECT_TRUE(session.Json()["created"].get<bool>());
    Reply who = Rpc(session.Json()["token"], "email_profile", "{}");
    EXPECT_EQ(Payload(who)["email"], "pilot@example.com");
    EXPECT_EQ(Payload(who)["name"], "");

    EXPECT_EQ(Email("pilot@example.com", "", code).status, 401) << "codes are single-use";
}

TEST_P(EmailTest, WrongExpiredAndOverTriedCodesAreRefused) {
    Email("a@example.com", "send", "");
    std::string code = LastMailedCode();
    // Picks a code that is sure to differ from the one mailed, even if that one happens to be
    // "000000".
    std::string wrong = code == "000000" ? "111111" : "000000";
    EXPECT_EQ(Email("a@example.com", "", wrong).status, 401);
    EXPECT_EQ(Email("a@example.com", "", code).status, 200) << "one wrong try leaves the code usable";

    Email("b@example.com", "send", "");
    code = LastMailedCode();
    for (int i = 0; i < 5; ++i) EXPECT_EQ(Email("b@example.com", "", wrong).status, 401);
    EXPECT_EQ(Email("b@example.com", "", code).status, 401) << "after five wrong tries the code is gone";

    Email("c@example.com", "send", "");
    code = LastMailedCode();
    // Exactly ten minutes after sending, the code is already refused, so it is usable for less
    // than 600 seconds.
    clock.Advance(10 * 60);
    EXPECT_EQ(Email("c@example.com", "", code).status, 401) << "expired";

    EXPECT_EQ(Email("never@example.com", "", "123456").status, 401) << "no code asked for";
}

TEST_P(EmailTest, OneNewCodePerAddressEveryThirtySeconds) {
    EXPECT_EQ(Email("a@example.com", "send", "").Message(), "code_sent");
    std::string first = LastMailedCode();
    clock.Advance(29);
    Reply early = Email("a@example.com", "send", "");
    EXPECT_EQ(early.status, 429);
    // The count shows that the refused request sent no second mail; the status alone would not.
    EXPECT_EQ(MailCount(), 1);
    EXPECT_EQ(Email("other@example.com", "send", "").Message(), "code_sent") << "the limit is per address";

    // 29 + 1 makes exactly 30 seconds since the first code, which is enough. The refused try at 29
    // seconds did not start the wait again.
    clock.Advance(1);
    EXPECT_EQ(Email("a@example.com", "send", "").Message(), "code_sent");
    std::string second = LastMailedCode();
    // Two random codes may be equal. The old one would then be valid as the new one, so the check
    // is left out in that case.
    if (first != second) {
        EXPECT_EQ(Email("a@example.com", "", first).status, 401) << "a new code replaces the old";
    }
    EXPECT_EQ(Email("a@example.com", "", second).status, 200);
}

TEST_P(EmailTest, BadAddressesAreRefused) {
    for (const char* address :
         {"", "nobody", "two@@example.com", "a..b@example.com", "a@example", "a b@example.com"})
        EXPECT_EQ(Email(address, "send", "").status, 400) << address;
    // The custom sign-in route is posted to directly, to show that it refuses a first field other
    // than the one the email steps use.
    records::EmailAuthBody notEmail{"someone-else", {"send", ""}};
    EXPECT_EQ(
        client->Post("/v2/account/authenticate/custom", records::ToJsonText(notEmail), Basic("defaultkey"))
            .status,
        400);
    // Covers the whole test: none of the refused addresses caused a mail.
    EXPECT_EQ(MailCount(), 0);
}

TEST_P(EmailTest, AddressesMayHaveUpTo120CharactersWhateverTheirBytes) {
    std::string accented;
    // 108 letters and the 12 characters of "@example.com" make 120 characters but 216 + 12 = 228
    // bytes. This passes while 109 + 12 = 121 plain bytes fail below, so the limit counts
    // characters.
    for (int i = 0; i < 108; ++i) accented += "\xc3\xa9";  // é, two bytes in UTF-8
    EXPECT_EQ(Email(accented + "@example.com", "send", "").Message(), "code_sent") << "120 characters";
    EXPECT_EQ(Email(std::string(109, 'a') + "@example.com", "send", "").status, 400) << "121 characters";
}

TEST_P(EmailTest, AMailThatCannotGoOutIsARefusalNotAnOutage) {
    // SetUp has already started a server with the working mail settings, so it is stopped before
    // the change and started again with the new address.
    StopServer();
    config.smtp_url = "smtp://127.0.0.1:1";  // nothing listens there
    StartServer();
    Reply failed = Email("a@example.com", "send", "");
    EXPECT_GE(failed.status, 400);
    EXPECT_LT(failed.status, 500) << "a 5xx reads as a server that cannot be reached";
    EXPECT_EQ(failed.Message(), "the code could not be sent, please try again");
    // Sent again without moving the clock: had the failed mail counted, the thirty-second limit
    // would answer 429.
    EXPECT_NE(Email("a@example.com", "send", "").status, 429) << "an undelivered code does not count";
}

TEST_P(EmailTest, CodesNeverReachTheLog) {
    std::filesystem::path log = folder / "server.log";
    // The log is redirected before the first request, so sending, a wrong try and the successful
    // sign-in all write to the file searched below.
    engine::Log::SetFile(log);
    Email("a@example.com", "send", "");
    std::string code = LastMailedCode();
    Email("a@example.com", "", code == "000000" ? "111111" : "000000");
    Email("a@example.com", "", code);
    // Moves logging to another file before server.log is read, so that the search runs over a
    // finished text.
    engine::Log::SetFile(folder / "other.log");
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str().find(code), std::string::npos);
}

class GoogleTest : public AuthTest {
  protected:
    // Calls ServerTest::SetUp and not AuthTest's, which would start the server before the Google
    // settings exist. The folder must be there before the key file is written into it, and the key
    // file before the server starts.
    void SetUp() override {
        ServerTest::SetUp();
        std::filesystem::create_directories(folder);
        keys.WriteJwks(folder / "jwks.json");
        config.google_client_ids = "web-client.apps.example";
        config.google_jwks_file = (folder / "jwks.json").string();
        StartServer();
    }
    // A set of claims that passes every check, so a test can spoil one at a time. The times come
    // from the fixture's clock, which the server is tested against, and not from the real one.
    engine::Json Claims(const std::string& subject) const {
        return {{"iss", "https://accounts.google.com"},
                {"aud", "web-client.apps.example"},
                {"sub", subject},
                {"email", subject + "@gmail.com"},
                {"email_verified", true},
                {"iat", clock.Unix()},
                {"exp", clock.Unix() + 3600}};
    }
    Reply Google(const std::string& token, bool create) {
        return client->Post(
            std::string("/v2/account/authenticate/google?create=") + (create ? "true" : "false"),
            records::ToJsonText(records::GoogleBody{token}), Basic("defaultkey"));
    }
    // Tokens must be signed with this object, because SetUp wrote its keys to the file the server
    // reads. Another GoogleKeys stands for a foreign signer.
    GoogleKeys keys;
};

TEST_P(GoogleTest, CreateFalseFindsOnlyExistingAccounts) {
    std::string token = keys.Sign(Claims("1001"));
    Reply unknown = Google(token, false);
    EXPECT_GE(unknown.status, 400);
    EXPECT_LT(unknown.status, 500);

    Reply created = Google(token, true);
    ASSERT_EQ(created.status, 200) << created.body;
    EXPECT_TRUE(created.Json()["created"].get<bool>());
    // The same token is accepted a second time, unlike a mailed code. The account is found by the
    // sub claim, which comes back as google_id.
    Reply found = Google(token, false);
    ASSERT_EQ(found.status, 200);
    EXPECT_EQ(Account(found.Json()["token"]).Json()["user"]["google_id"], "1001");
    EXPECT_EQ(Payload(Rpc(found.Json()["token"], "google_email",
                          records::ToJsonText(records::GoogleBody{token})))["email"],
              "1001@gmail.com");
}

TEST_P(GoogleTest, TokensThatDoNotCheckOutAreRefused) {
    GoogleKeys stranger;
    // Changes one claim and then signs with the right keys, so the signature holds and only that
    // claim can cause the refusal.
    auto with = [&](const char* key, engine::Json value) {
        engine::Json claims = Claims("1001");
        claims[key] = std::move(value);
        return keys.Sign(claims);
    };
    std::string good = keys.Sign(Claims("1001"));
    struct Case {
        const char* what;
        std::string token;
    };
    for (const Case& c : {Case{"other signer", stranger.Sign(Claims("1001"))},
                          Case{"unknown key id", keys.Sign(Claims("1001"), "other-key")},
                          Case{"wrong audience", with("aud", "someone-elses-client")},
                          Case{"wrong issuer", with("iss", "https://evil.example")},
                          Case{"expired", with("exp", clock.Unix() - 1)},
                          Case{"altered claims", good.substr(0, good.find('.') + 1) +
                                                     engine::Base64UrlEncode(Claims("2002").dump()) +
                                                     good.substr(good.rfind('.'))},
                          Case{"HS256 with a guessable key", server::SignHs256(Claims("1001"), "")}}) {
        // With create=true a missing account cannot be the reason for a refusal, so each 401 is
        // about the token itself.
        EXPECT_EQ(Google(c.token, true).status, 401) << c.what;
    }
}

TEST_P(GoogleTest, LinkingAddsGoogleToTheDeviceAccountOnce) {
    records::Session phone = NewDeviceSession("phone-0123456789");
    std::string token = keys.Sign(Claims("1001"));
    Reply linked = client->Post("/v2/account/link/google", records::ToJsonText(records::GoogleBody{token}),
                                Bearer(phone.token));
    ASSERT_EQ(linked.status, 200) << linked.body;
    EXPECT_EQ(Account(phone.token).Json()["user"]["google_id"], "1001");
    // create=false proves that linking attached Google to an existing account; the ids then show
    // that it is the phone's.
    Reply viaGoogle = Google(token, false);
    ASSERT_EQ(viaGoogle.status, 200);
    EXPECT_EQ(Account(viaGoogle.Json()["token"]).Json()["user"]["id"],
              Account(phone.token).Json()["user"]["id"]);

    // This phone's session is valid in both calls below. The 409 therefore means the Google
    // identity already belongs to another account, and the 401 is about the forged Google token.
    records::Session otherPhone = NewDeviceSession("phone-9876543210");
    EXPECT_EQ(client
                  ->Post("/v2/account/link/google", records::ToJsonText(records::GoogleBody{token}),
                         Bearer(otherPhone.token))
                  .status,
              409);
    EXPECT_EQ(client
                  ->Post("/v2/account/link/google", records::ToJsonText(records::GoogleBody{"forged"}),
                         Bearer(otherPhone.token))
                  .status,
              401);
}

// A TEST_P suite runs only when instantiated, and a derived fixture is not covered by its parent's
// line, so a new fixture needs its own.
BRAKMOOR_ON_EVERY_BACKEND(AuthTest);
BRAKMOOR_ON_EVERY_BACKEND(EmailTest);
BRAKMOOR_ON_EVERY_BACKEND(GoogleTest);

}  // namespace
}  // namespace servertest
