// Smaller ways a hostile client or a careless host could hurt the server: token headers of the wrong
// type, names that hide or turn text, oversized profile facts, a flood of refused Google tokens, and a
// data folder others can read.
#include <sqlite3.h>
#include <sys/stat.h>

#include <filesystem>
#include <iostream>
#include <sstream>

#include "engine/base64.h"
#include "engine/log.h"
#include "engine/text.h"
#include "google_keys.h"
#include "server/core/crypto.h"
#include "server_fixture.h"

namespace servertest {
namespace {

namespace fs = std::filesystem;
using engine::Json;

// Encodes header, claims and a fixed word and joins them with dots: the three parts of a JWT, but
// with a signature never computed from them, so a header can hold any JSON type.
std::string Token(const Json& header, const Json& claims) {
    return engine::Base64UrlEncode(header.dump()) + "." + engine::Base64UrlEncode(claims.dump()) + "." +
           engine::Base64UrlEncode("signature");
}

class RefusalsTest : public ServerTest {
  protected:
    void SetUp() override {
        ServerTest::SetUp();
        // Mode 0755 is set outright, so no umask can tighten it first. The 0700 the last test
        // expects must then come from narrowing a folder that already existed and was open.
        fs::create_directories(config.data);
        fs::permissions(config.data, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read |
                                         fs::perms::group_exec | fs::perms::others_exec);
        keys.WriteJwks(folder / "jwks.json");
        config.google_client_ids = "web-client.apps.example";
        config.google_jwks_file = (folder / "jwks.json").string();
        StartServer();
    }
    Reply Google(const std::string& token) {
        return client->Post("/v2/account/authenticate/google?create=true",
                            records::ToJsonText(records::GoogleBody{token}), Basic("defaultkey"));
    }
    GoogleKeys keys;
};

TEST_F(RefusalsTest, TokenHeadersOfTheWrongTypeAreUnauthenticated) {
    Json claims{{"tid", "t"}, {"uid", "u"}, {"exp", clock.Unix() + 60}};
    // Each header is sent as a Google ID token, a bearer token and a refresh token. All three must
    // answer 401: a number, array, object or null where text belongs is a bad credential, not a
    // server error.
    for (const Json& header : {Json{{"alg", 5}}, Json{{"alg", Json::array()}}, Json{{"alg", "RS256"}, {"kid", 7}},
                               Json{{"alg", "RS256"}, {"kid", Json::object()}}, Json{{"alg", nullptr}}}) {
        EXPECT_EQ(Google(Token(header, claims)).status, 401) << header.dump();
        EXPECT_EQ(Account(Token(header, claims)).status, 401) << header.dump();
        EXPECT_EQ(client->Post("/v2/account/session/refresh", Json{{"token", Token(header, claims)}}.dump(),
                               Basic("defaultkey"))
                      .status,
                  401)
            << header.dump();
    }
}

TEST_F(RefusalsTest, RefusedGoogleTokensAreCountedNotLoggedOneByOne) {
    std::stringstream captured;
    // The log is read by lending std::cerr another buffer, which must be handed back before
    // captured goes out of scope. An ASSERT in between could return early and leave it dangling.
    std::streambuf* original = std::cerr.rdbuf(captured.rdbuf());
    engine::Log::SetQuiet(false);
    for (int i = 0; i < 50; ++i) Google("not-a-token-" + std::to_string(i));
    // The first refusal is logged at once and the other 49 are only counted. After 61 seconds the
    // next refusal brings out a second line with that count and itself: 1 + 49 + 1 = 51 refusals,
    // two lines.
    clock.Advance(61);
    Google(keys.Sign({{"iss", "https://evil.example"}}));
    engine::Log::SetQuiet(true);
    std::cerr.rdbuf(original);
    std::string log = captured.str();
    size_t lines = 0;
    for (size_t at = log.find("Google ID tokens refused"); at != std::string::npos;
         at = log.find("Google ID tokens refused", at + 1))
        ++lines;
    EXPECT_EQ(lines, 2u) << log;
    EXPECT_NE(log.find("49 not a JWT, 1 wrong issuer"), std::string::npos) << log;
}

TEST_F(RefusalsTest, CommanderNamesRefuseInvisibleAndTurningCharacters) {
    std::string token = NewDeviceSession("device-names-01").token;
    // Direction marks, zero-width characters, line breaks, a tag character and a control byte
    // stand at the start, middle or end of a name, so trimming the ends would not be enough.
    for (const char* name : {"Eve\u202Eoll", "Eve\u200Bx", "\u200BEve", "Eve\u2066x\u2069", "Eve\uFEFF", "Eve\u00ADx",
                             "Eve\u2028x", "Eve\u0085x", "Eve\U000E0041x", "Eve\x01x"}) {
        Reply reply = Rpc(token, "register_profile", Json{{"name", name}}.dump());
        EXPECT_EQ(reply.status, 400) << name;
    }
    // Letters of other scripts, an apostrophe, digits and spaces must stay allowed, so the check
    // cannot shrink to ASCII.
    for (const char* name : {"Zoë", "Ørsted", "Ἀχιλλεύς", "Жанна д'Арк", "李小龙", "Bob the 2nd"}) {
        Reply reply = Rpc(token, "register_profile", Json{{"name", name}}.dump());
        EXPECT_EQ(reply.status, 200) << name;
    }
}

TEST_F(RefusalsTest, ProfileFactsAreCutToTheirLimit) {
    records::Session session = NewDeviceSession("device-profile-01");
    std::string huge(900 * 1024, 'x');
    std::string accents;
    for (int i = 0; i < 200; ++i) accents += "é";  // two bytes each: cut between characters only
    // Too long a fact is shortened, not refused: the 900 KiB model ends as 256 bytes, and the 400
    // bytes of accents as 256 bytes, which is 128 whole characters.
    Reply reply = Rpc(session.token, "register_profile",
                      Json{{"name", "Wide"}, {"device_model", huge}, {"os", accents}}.dump());
    ASSERT_EQ(reply.status, 200);
    StopServer();
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((config.data / "brakmoor.db").c_str(), &db), SQLITE_OK);
    sqlite3_stmt* q = nullptr;
    sqlite3_prepare_v2(db, "SELECT data FROM profiles", -1, &q, nullptr);
    ASSERT_EQ(sqlite3_step(q), SQLITE_ROW);
    // SQLite owns the column text and frees it with the statement, so it is parsed into a Json
    // before the finalize.
    Json stored = engine::ParseObject(reinterpret_cast<const char*>(sqlite3_column_text(q, 0))).value_or(Json());
    sqlite3_finalize(q);
    sqlite3_close(db);
    EXPECT_EQ(stored["device_model"].get<std::string>().size(), 256u);
    EXPECT_EQ(stored["os"].get<std::string>().size(), 256u);
    EXPECT_EQ(stored["name"], "Wide");
}

TEST_F(RefusalsTest, TheDataFolderAndDatabaseAreTheOwnersAlone) {
    NewDeviceSession("device-perms-001");
    auto mode = [](const fs::path& path) {
        // Zeroed first, so a failed stat gives mode 0, which matches no expectation.
        struct stat info {};
        ::stat(path.c_str(), &info);
        return info.st_mode & 0777;
    };
    EXPECT_EQ(mode(config.data), 0700u);
    for (const char* file : {"brakmoor.db", "brakmoor.db-wal", "secrets.conf"}) {
        if (!fs::exists(config.data / file)) continue;
        EXPECT_EQ(mode(config.data / file), 0600u) << file;
    }
}

}  // namespace
}  // namespace servertest
