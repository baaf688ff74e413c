// The two databases the server keeps its tables in: the server's functions read and write the same
// tables and columns in either.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>

#include "server/storage/postgres_connection.h"
#include "server/storage/postgres_schema.h"
#include "server/storage/sqlite_db.h"
#include "server/storage/sqlite_schema.h"
#include "server_fixture.h"
#include "support/postgres/postgres_cluster.h"
#include "support/test_folder.h"

namespace servertest {
namespace {

using Columns = std::set<std::string>;  // "table.column"

Columns SqliteColumns() {
    test_support::TestFolder folder;
    std::filesystem::create_directories(folder);
    const auto file = folder / "brakmoor.db";
    {
        server::Database db(file);
        server::MigrateSchema(db);
    }
    auto rows = SqliteRows(file,
                           "SELECT m.name || '.' || c.name FROM sqlite_master m, pragma_table_info(m.name) c "
                           "WHERE m.type = 'table'");
    return {rows.begin(), rows.end()};
}

Columns PostgresColumns() {
    test_support::TestDatabase database;
    {
        server::PgConnection db(database.Url(), std::chrono::seconds(30));
        server::MigratePostgresSchema(db);
    }
    auto rows = database.Query(
        "SELECT table_name || '.' || column_name FROM information_schema.columns WHERE table_schema = "
        "'public'");
    return {rows.begin(), rows.end()};
}

// The columns of `from` that `in` does not have, one after the other.
std::string Missing(const Columns& from, const Columns& in) {
    std::string missing;
    for (const std::string& column : from)
        if (!in.contains(column)) missing += column + " ";
    return missing;
}

TEST(Schema, BothDatabasesHoldTheSameTablesAndColumns) {
    Columns postgres = PostgresColumns();
    // What only the shared database needs: its schema version (an SQLite file keeps it in its header),
    // the fingerprint of the keys its nodes must share, and the order the inbox's rows came in (SQLite's
    // rowid).
    for (const char* own :
         {"schema_version.version", "key_fingerprint.only_row", "key_fingerprint.fingerprint", "inbox.seq"})
        EXPECT_EQ(postgres.erase(own), 1u) << own;
    Columns sqlite = SqliteColumns();
    EXPECT_EQ(Missing(sqlite, postgres), "") << "in SQLite only";
    EXPECT_EQ(Missing(postgres, sqlite), "") << "in PostgreSQL only";
}

}  // namespace
}  // namespace servertest
