#include "server/storage/sqlite_schema.h"

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/utf8.h"
#include "server/core/commander_names.h"
#include "server/storage/schema_tables.h"

namespace server {
namespace {

// The tables whose SQLite form is SQLite's own; the others come from schema_tables.h.
constexpr std::string_view kSessions = R"(
CREATE TABLE sessions (
    id TEXT PRIMARY KEY,
    user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    expires_at INTEGER NOT NULL);
CREATE INDEX sessions_user ON sessions(user_id);
CREATE INDEX sessions_expiry ON sessions(expires_at);
)";
constexpr std::string_view kInbox = R"(
CREATE TABLE inbox (
    id TEXT PRIMARY KEY,
    user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    points INTEGER NOT NULL DEFAULT 0,
    asset TEXT NOT NULL DEFAULT '',
    note TEXT NOT NULL DEFAULT '',
    claimed INTEGER NOT NULL DEFAULT 0,
    created_at INTEGER NOT NULL);
CREATE INDEX inbox_user ON inbox(user_id, claimed);
)";
constexpr std::string_view kSales = R"(
CREATE TABLE sales (
    id INTEGER PRIMARY KEY,
    asset TEXT NOT NULL,
    price INTEGER NOT NULL,
    qty INTEGER NOT NULL,
    at INTEGER NOT NULL);
CREATE INDEX sales_at ON sales(at);
)";

// The steps that make every name key again, which RemakeNameKeys runs in place of SQL.
const std::string kRemakeNameKeys = "-- name keys are made again";

// Each step moves the file one version on; PRAGMA user_version records how far a file has come.
// Steps are only ever added at the end: a file made by any earlier server moves forward from where
// it stands. The tables both databases keep alike come from schema_tables.h, in PostgreSQL's words.
const std::vector<std::string>& Steps() {
    static const std::vector<std::string> steps = {
        // 1: accounts, sessions, e-mail codes, saves, standings and the inbox
        SqliteWords(JoinSql({kAccountTables, kSessions, kProgressTables, kInbox})),
        // 2: friends and invites, the season archive and the Market
        SqliteWords(JoinSql({kSocialTables, kSales, kTraderTables})),
        // Name keys used to fold the Latin, Greek and Cyrillic capitals only; every script folds now, so the
        // keys are made again (RemakeNameKeys).
        kRemakeNameKeys,
        // An inbox record carries a number of copies of its asset, so a returned listing is one row
        R"(
ALTER TABLE inbox ADD COLUMN qty INTEGER NOT NULL DEFAULT 1;
UPDATE inbox SET qty = 0 WHERE asset = '';
)",
        // Refresh tokens are replaced on use: a session knows the id of its current refresh token and of the
        // one that token replaced, and when. Sessions from before have the empty id, which their tokens,
        // made without one, carry, so nobody is signed out by the upgrade.
        R"(
ALTER TABLE sessions ADD COLUMN refresh_id TEXT NOT NULL DEFAULT '';
ALTER TABLE sessions ADD COLUMN previous_refresh_id TEXT NOT NULL DEFAULT '';
ALTER TABLE sessions ADD COLUMN rotated_at INTEGER NOT NULL DEFAULT 0;
)",
        // Limits on asking for and trying e-mail codes, counted in the database so that a restart or a
        // second server does not forgive them: per key, the moment in microseconds by which its attempts
        // will have come back
        R"(
CREATE TABLE attempts (key TEXT PRIMARY KEY, clear_at INTEGER NOT NULL);
CREATE INDEX attempts_clear ON attempts(clear_at);
)",
        // Name keys are confusable skeletons now, so a look-alike in another script clashes with the name
        // it copies (RemakeNameKeys).
        kRemakeNameKeys,
    };
    return steps;
}

// A name whose new key another commander already holds keeps its old key: nobody loses a name, and new
// names clash with both. The oldest account goes first, so of two names that now share a key the one
// signed up first keeps it, whatever order the rows are stored in. SQLite's UPDATE takes an ORDER BY in
// some builds only, so the keys are made one account at a time, in that order.
void RemakeNameKeys(Database& db) {
    std::vector<std::pair<std::string, std::string>> users;
    Statement& read =
        db.Prepare("SELECT id, display_name FROM users WHERE name_key IS NOT NULL ORDER BY created_at, id")
            .Bind();
    while (read.Step()) users.emplace_back(read.Text(0), read.Text(1));
    read.Bind();
    Statement& update = db.Prepare("UPDATE OR IGNORE users SET name_key = ? WHERE id = ?");
    for (const auto& [id, name] : users) update.Bind(NameKey(name), id).Run();
}

std::int64_t UserVersion(Database& db) {
    Statement& version = db.Prepare("PRAGMA user_version").Bind();
    version.Step();
    std::int64_t current = version.Int(0);
    version.Bind();
    return current;
}

bool HasTable(Database& db, const char* name) {
    Statement& table = db.Prepare("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?").Bind(name);
    bool found = table.Step();
    table.Bind();
    return found;
}

// Files from before the one list kept the social tables' version apart, in `schema_parts`; their
// social version 1 is step 2 here.
void AdoptSchemaParts(Database& db) {
    if (!HasTable(db, "schema_parts")) return;
    Statement& social = db.Prepare("SELECT version FROM schema_parts WHERE part = 'social'").Bind();
    std::int64_t socialVersion = social.Step() ? social.Int(0) : 0;
    social.Bind();
    Transaction step(db);
    std::int64_t version = UserVersion(db);
    if (version == 1 && socialVersion == 1) db.Execute("PRAGMA user_version = 2");
    db.Execute("DROP TABLE schema_parts");
    step.Commit();
}

}  // namespace

int SchemaVersion() {
    return static_cast<int>(Steps().size());
}

void MigrateSchema(Database& db) {
    AdoptSchemaParts(db);
    const std::int64_t current = UserVersion(db);
    if (current > SchemaVersion())
        throw std::runtime_error("the database was made by a newer server (schema version " +
                                 std::to_string(current) + ", this server knows " +
                                 std::to_string(SchemaVersion()) + ")");
    for (std::int64_t v = current; v < SchemaVersion(); ++v) {
        Transaction step(db);
        if (Steps()[v] == kRemakeNameKeys)
            RemakeNameKeys(db);
        else
            db.Execute(Steps()[v]);
        db.Execute("PRAGMA user_version = " + std::to_string(v + 1));
        step.Commit();
    }
}

}  // namespace server
