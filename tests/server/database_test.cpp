// The server's one SQLite file: files written by earlier servers move forward with nothing lost, and
// the writer's queue keeps every write whole even when the writes share one transaction.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include "server/auth/tokens.h"
#include "server/core/commander_names.h"
#include "server/secrets.h"
#include "server/storage/sqlite_connections.h"
#include "server/storage/sqlite_schema.h"
#include "server_fixture.h"

namespace servertest {
namespace {

namespace fs = std::filesystem;

// Every table's rows, by table name.
std::map<std::string, std::vector<std::string>> Contents(const fs::path& file) {
    std::map<std::string, std::vector<std::string>> contents;
    for (const std::string& table :
         SqliteRows(file, "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'"))
        contents[table] = SqliteRows(file, "SELECT * FROM " + table + " ORDER BY rowid");
    return contents;
}

class DatabaseTest : public ServerTest {
  protected:
    fs::path File() const { return config.data / "brakmoor.db"; }
    void WriteFile(const std::string& sql) {
        fs::create_directories(config.data);
        SqliteRows(File(), sql);
    }
};

std::string ReadText(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST_F(DatabaseTest, AFileWithTheSocialTablesKeptApartMovesForwardWithNothingLost) {
    WriteFile(ReadText(fs::path(BRAKMOOR_SERVER_FIXTURES) / "brakmoor_two_parts.sql"));
    auto before = Contents(File());
    ASSERT_EQ(before.erase("schema_parts"), 1u);
    // Inbox records have since gained their number of copies: none for a record of points only.
    for (std::string& row : before["inbox"]) row += "|0";
    // Sessions have since learnt which refresh token they are at: none yet.
    for (std::string& row : before["sessions"]) row += "|||0";
    before["attempts"];  // and e-mail code limits are counted in a table of their own
    // Name keys are made again: confusable skeletons now (the fourth column, of the third).
    for (std::string& row : before["users"]) {
        std::vector<std::string> cells;
        for (std::size_t at = 0, bar; at <= row.size(); at = bar + 1) {
            bar = std::min(row.find('|', at), row.size());
            cells.push_back(row.substr(at, bar - at));
        }
        cells[3] = server::NameKey(cells[2]);
        row = cells[0];
        for (std::size_t i = 1; i < cells.size(); ++i) row += "|" + cells[i];
    }
    clock.SetUnix(1'798'056'000);  // just after the file was written, so no session has run out
    StartServer();

    EXPECT_EQ(SqliteRows(File(), "PRAGMA user_version"),
              std::vector<std::string>{std::to_string(server::SchemaVersion())});
    EXPECT_EQ(Contents(File()), before);

    // The old commanders sign in, and find their saves, their friend and the archived season.
    Reply signIn = AuthDevice("old-phone-0000000001", /*create=*/false);
    ASSERT_EQ(signIn.status, 200) << signIn.body;
    std::string token =
        records::FromJsonText<records::Session>(signIn.body).value_or(records::Session{}).token;
    engine::Json save =
        engine::Json::parse(Payload(Rpc(token, "load_progress", "{}"))["data"].get<std::string>());
    EXPECT_EQ(save["totalPoints"], 900);
    engine::Json friends = Payload(Rpc(token, "friend_info", "{}"))["friends"];
    ASSERT_EQ(friends.size(), 1u);
    EXPECT_EQ(friends[0]["name"], "Ösel");
    engine::Json seasons = Payload(Rpc(token, "season_archive", "{}"))["seasons"];
    ASSERT_EQ(seasons.size(), 1u);
    EXPECT_EQ(seasons[0]["season"], 11);

    // A refresh token from before refresh tokens were replaced on use still refreshes its session once.
    const std::string oldRefresh =
        server::TokenKind(config.refresh_key, config.refresh_lifetime)
            .Issue("4e61d40af774125baf891887755d61d0", "bb63068f-24d2-4aea-ad74-eddea3b878f2", "hdcggudsvb",
                   clock.Unix());
    Reply refreshed =
        client->Post("/v2/account/session/refresh", records::ToJsonText(records::RefreshBody{oldRefresh}),
                     Basic("defaultkey"));
    ASSERT_EQ(refreshed.status, 200) << refreshed.body;
    EXPECT_NE(refreshed.Json()["refresh_token"], oldRefresh);

    // And the file takes new writes.
    Reply saved = Rpc(token, "save_progress", R"({"data":"{\"level\":5,\"points\":0,\"totalPoints\":950}"})");
    EXPECT_EQ(saved.status, 200) << saved.body;
}

// Commanders whose keys were stored when only three alphabets folded: an Armenian name in both cases,
// the capital one signed up later but first in the table and in its old key's order, so only the sign-up
// order gives the new key to the small one; and a Vietnamese one.
constexpr const char* kOldKeyedUsers = R"(
INSERT INTO users (id, username, display_name, name_key, created_at) VALUES
    ('arm-upper', 'armupperxx', 'Աշոտ', 'Աշոտ', 1798055049),
    ('arm-lower', 'armlowerxx', 'աշոտ', 'աշոտ', 1798055048),
    ('viet', 'vietxxxxxx', 'Ạnh Ḿinh', 'Ạnh Ḿinh', 1798055048);
)";

class NameKeysTest : public OnEveryBackend<DatabaseTest> {
  protected:
    // The database as the server before skeleton keys left it, with the commanders above in it.
    void WriteEarlierDatabase() {
        if (StorageBackend() == Backend::Sqlite) {
            WriteFile(ReadText(fs::path(BRAKMOOR_SERVER_FIXTURES) / "brakmoor_two_parts.sql") + kOldKeyedUsers);
            return;
        }
        // Today's tables at the version before: the step to skeleton keys changed no table.
        StartServer();
        StopServer();
        QueryRows(std::string(R"(
UPDATE schema_version SET version = 2;
INSERT INTO users (id, username, display_name, name_key, created_at) VALUES
    ('bb63068f-24d2-4aea-ad74-eddea3b878f2', 'hdcggudsvb', 'Harbourmaster', 'harbourmaster', 1798055048),
    ('e234686d-0115-4d3c-8e4f-d11b4301b322', 'pyylqyjmbk', 'Ösel', 'ösel', 1798055048);
)") + kOldKeyedUsers);
    }
};

// Keys stored when only three alphabets folded are made again, as skeletons; a name whose new key is
// already held keeps its old one, and new names clash with both.
TEST_P(NameKeysTest, NameKeysOfEveryScriptAreMadeAgainWithoutTakingAName) {
    ASSERT_NO_FATAL_FAILURE(WriteEarlierDatabase());
    clock.SetUnix(1'798'056'000);
    StartServer();
    EXPECT_EQ(
        QueryRows("SELECT id, name_key FROM users ORDER BY id"),
        (std::vector<std::string>{"arm-lower|" + server::NameKey("աշոտ"), "arm-upper|Աշոտ",
                                  "bb63068f-24d2-4aea-ad74-eddea3b878f2|" + server::NameKey("Harbourmaster"),
                                  "e234686d-0115-4d3c-8e4f-d11b4301b322|" + server::NameKey("Ösel"),
                                  "viet|" + server::NameKey("Ạnh Ḿinh")}));

    std::string newcomer = NewDeviceSession("phone-5555555555").token;
    auto taken = [&](const std::string& name) {
        records::ProfilePayload profile;
        profile.name = name;
        return Payload(Rpc(newcomer, "register_profile", records::ToJsonText(profile)))["name_taken"];
    };
    EXPECT_EQ(taken("ẠNH ḾINH"), true);
    EXPECT_EQ(taken("ԱՇՈՏ"), true);
    EXPECT_EQ(taken("HARBOURMASTER"), true);
    EXPECT_EQ(taken("Աշոտիկ"), false);
}

BRAKMOOR_ON_EVERY_BACKEND(NameKeysTest);

TEST_F(DatabaseTest, AFileFromANewerServerIsRefusedUntouched) {
    WriteFile("CREATE TABLE later (x); PRAGMA user_version = 99;");
    ASSERT_EQ(server::EnsureSecrets(config), "");
    try {
        server::GameServer refused(config, clock);
        FAIL() << "the server opened a file from a newer server";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("newer server"), std::string::npos) << e.what();
    }
    EXPECT_EQ(SqliteRows(File(), "PRAGMA user_version"), std::vector<std::string>{"99"});
}

// Writes from many threads at once, so the writer's queue groups them: each kind of write must end as
// it would alone.
TEST_F(DatabaseTest, WritesSharingATransactionEachEndWhole) {
    fs::create_directories(config.data);
    const int kThreads = 8, kWrites = 40;
    enum class Kind { Kept, Throws, RolledBack, Nested };
    const Kind kinds[] = {Kind::Kept, Kind::Throws, Kind::RolledBack, Kind::Nested};
    std::atomic<int> thrown{0};
    {
        server::SqliteConnections db(File());
        db.Write([](server::Database& w) {
            w.Execute("CREATE TABLE marks (thread INTEGER, n INTEGER, kind INTEGER)");
        });
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                for (int n = 0; n < kWrites; ++n) {
                    Kind kind = kinds[n % 4];
                    auto mark = [&](server::Database& w) {
                        w.Prepare("INSERT INTO marks VALUES (?, ?, ?)")
                            .Bind(t, n, static_cast<int>(kind))
                            .Run();
                    };
                    try {
                        db.Write([&](server::Database& w) {
                            switch (kind) {
                                case Kind::Kept:
                                    mark(w);
                                    break;
                                case Kind::Throws:
                                    mark(w);
                                    throw std::runtime_error("refused");
                                case Kind::RolledBack: {
                                    server::Transaction step(w);
                                    mark(w);
                                    break;  // never committed
                                }
                                case Kind::Nested:
                                    // A write started from inside a write runs in place instead of
                                    // waiting behind itself.
                                    db.Write(mark);
                                    break;
                            }
                        });
                    } catch (const std::runtime_error&) {
                        ++thrown;
                    }
                    // A read after a write sees it.
                    int seen = db.Read([&](server::Database& r) {
                        server::Statement& q =
                            r.Prepare("SELECT count(*) FROM marks WHERE thread = ? AND n = ?");
                        q.Bind(t, n).Step();
                        int count = static_cast<int>(q.Int(0));
                        q.Bind();
                        return count;
                    });
                    EXPECT_EQ(seen, kind == Kind::Kept || kind == Kind::Nested ? 1 : 0);
                }
            });
        }
        for (auto& thread : threads) thread.join();
    }
    EXPECT_EQ(thrown, kThreads * kWrites / 4);
    EXPECT_EQ(SqliteRows(File(), "SELECT kind, count(*) FROM marks GROUP BY kind ORDER BY kind"),
              (std::vector<std::string>{"0|" + std::to_string(kThreads * kWrites / 4),
                                        "3|" + std::to_string(kThreads * kWrites / 4)}));
}

}  // namespace
}  // namespace servertest
