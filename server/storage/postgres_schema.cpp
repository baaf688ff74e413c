#include "server/storage/postgres_schema.h"

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "server/core/commander_names.h"
#include "server/storage/schema_tables.h"

namespace server {
namespace {

// The tables whose PostgreSQL form is PostgreSQL's own; the others come from schema_tables.h.
constexpr std::string_view kSessions = R"(
CREATE TABLE sessions (
    id TEXT PRIMARY KEY,
    user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    expires_at BIGINT NOT NULL,
    refresh_id TEXT NOT NULL DEFAULT '',
    previous_refresh_id TEXT NOT NULL DEFAULT '',
    rotated_at BIGINT NOT NULL DEFAULT 0);
CREATE INDEX sessions_user ON sessions(user_id);
CREATE INDEX sessions_expiry ON sessions(expires_at);
)";
constexpr std::string_view kInbox = R"(
CREATE TABLE inbox (
    seq BIGSERIAL PRIMARY KEY,
    id TEXT NOT NULL UNIQUE,
    user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    points INTEGER NOT NULL DEFAULT 0,
    asset TEXT NOT NULL DEFAULT '',
    qty INTEGER NOT NULL DEFAULT 1,
    note TEXT NOT NULL DEFAULT '',
    claimed BOOLEAN NOT NULL DEFAULT FALSE,
    created_at BIGINT NOT NULL);
CREATE INDEX inbox_user ON inbox(user_id, claimed);
)";
constexpr std::string_view kSales = R"(
CREATE TABLE sales (
    id BIGSERIAL PRIMARY KEY,
    asset TEXT NOT NULL,
    price INTEGER NOT NULL,
    qty INTEGER NOT NULL,
    at BIGINT NOT NULL);
CREATE INDEX sales_at ON sales(at);
)";
constexpr std::string_view kAttemptsAndKeys = R"(
CREATE TABLE attempts (key TEXT PRIMARY KEY, clear_at BIGINT NOT NULL);
CREATE INDEX attempts_clear ON attempts(clear_at);
CREATE TABLE key_fingerprint (
    only_row BOOLEAN PRIMARY KEY DEFAULT TRUE CHECK (only_row),
    fingerprint TEXT NOT NULL);
)";

// Each step moves the database one version on; schema_version records how far it has come. Steps are
// only ever added at the end. The first step holds every table as the server keeps them today; those
// both databases keep alike come from schema_tables.h.
const std::vector<std::string>& Steps() {
    static const std::vector<std::string> steps = {
        // 1: accounts, sessions with their refresh chain, e-mail codes and attempt limits, saves, standings,
        // the inbox, friends and invites, the season archive and the Market, and the fingerprint of the keys
        // the nodes share
        JoinSql({kAccountTables, kSessions, kProgressTables, kInbox, kSocialTables, kSales, kTraderTables,
                 kAttemptsAndKeys}),
        // 2: saves are compressed with LZ4 where the database server has it: every upload compresses its
        // save, and the built-in method took several times the processor time for it
        R"(
DO $$
BEGIN
    ALTER TABLE saves ALTER COLUMN data SET COMPRESSION lz4;
EXCEPTION WHEN feature_not_supported THEN
    NULL;
END $$;
)",
        // 3: name keys are confusable skeletons now; RemakeNameKeys makes them, as SQL cannot
        "SELECT 1",
    };
    return steps;
}
constexpr std::int64_t kSkeletonKeys = 3;

// A name whose new key another commander already holds keeps its old one: nobody loses a name, and new
// names clash with both. The oldest account goes first, so of two names that now share a key the one
// signed up first keeps it, whatever order the rows are stored in.
void RemakeNameKeys(PgConnection& db) {
    PgRows users =
        db.Query("SELECT id, display_name FROM users WHERE name_key IS NOT NULL ORDER BY created_at, id");
    for (int i = 0; i < users.Count(); ++i)
        db.Query(
            "UPDATE users SET name_key = $1 WHERE id = $2 AND NOT EXISTS "
            "(SELECT 1 FROM users WHERE name_key = $1 AND id <> $2)",
            NameKey(users.Text(i, 1)), users.Text(i, 0));
}

// The number every node's schema steps wait on, so two nodes never run the same step.
constexpr const char* kMigrationLock = "SELECT pg_advisory_xact_lock(7350001)";

}  // namespace

int PostgresSchemaVersion() {
    return static_cast<int>(Steps().size());
}

void MigratePostgresSchema(PgConnection& db) {
    db.Execute("BEGIN");
    try {
        db.Execute(kMigrationLock);
        db.Execute("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)");
        PgRows row = db.Query("SELECT version FROM schema_version");
        std::int64_t current = row.Empty() ? 0 : row.Int(0, 0);
        if (row.Empty()) db.Query("INSERT INTO schema_version (version) VALUES (0)");
        if (current > PostgresSchemaVersion())
            throw std::runtime_error("the database was made by a newer server (schema version " +
                                     std::to_string(current) + ", this server knows " +
                                     std::to_string(PostgresSchemaVersion()) + ")");
        for (std::int64_t v = current; v < PostgresSchemaVersion(); ++v) db.Execute(Steps()[v]);
        if (current > 0 && current < kSkeletonKeys) RemakeNameKeys(db);
        db.Query("UPDATE schema_version SET version = $1", PostgresSchemaVersion());
        db.Execute("COMMIT");
    } catch (...) {
        db.Execute("ROLLBACK");
        throw;
    }
}

// The table can hold one row at most: only_row is its primary key, defaults to TRUE and may not be
// FALSE. The first node's insert therefore stays and later ones do nothing, even when two nodes
// insert at the same moment. If the first stored "aa", a node that brings "bb" inserts nothing,
// reads "aa" back and gets the message.
std::string AdoptKeyFingerprint(PgConnection& db, const std::string& fingerprint) {
    db.Query("INSERT INTO key_fingerprint (fingerprint) VALUES ($1) ON CONFLICT DO NOTHING", fingerprint);
    PgRows stored = db.Query("SELECT fingerprint FROM key_fingerprint");
    // Compares with what the database holds, not with whether the insert took place, so the first
    // node and a later one with the same keys both get the empty string that means no problem.
    if (!stored.Empty() && stored.Text(0, 0) == fingerprint) return "";
    return "the database is shared by nodes with other session_key, refresh_key and code_key settings: give "
           "this node the same keys as the others";
}

}  // namespace server
