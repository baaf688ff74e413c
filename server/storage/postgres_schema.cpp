#include "server/storage/postgres_schema.h"

#include <iterator>
#include <stdexcept>

#include "server/core/commander_names.h"

namespace server {
namespace {

// Each step moves the database one version on; schema_version records how far it has come. Steps are
// only ever added at the end. The first step holds every table as the server keeps them today.
const char* const kSteps[] = {
    // 1: accounts, sessions with their refresh chain, e-mail codes and attempt limits, saves, standings,
    // the inbox, friends and invites, the season archive and the Market, and the fingerprint of the keys
    // the nodes share
    R"(
CREATE TABLE users (
    id TEXT PRIMARY KEY,
    username TEXT NOT NULL UNIQUE,
    display_name TEXT NOT NULL DEFAULT '',
    name_key TEXT UNIQUE,
    email TEXT NOT NULL DEFAULT '',
    google_id TEXT UNIQUE,
    custom_id TEXT UNIQUE,
    created_at BIGINT NOT NULL);
CREATE TABLE devices (
    id TEXT PRIMARY KEY,
    user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE);
CREATE INDEX devices_user ON devices(user_id);
CREATE TABLE profiles (
    user_id TEXT PRIMARY KEY REFERENCES users(id) ON DELETE CASCADE,
    data TEXT NOT NULL,
    updated_at BIGINT NOT NULL);
CREATE TABLE sessions (
    id TEXT PRIMARY KEY,
    user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    expires_at BIGINT NOT NULL,
    refresh_id TEXT NOT NULL DEFAULT '',
    previous_refresh_id TEXT NOT NULL DEFAULT '',
    rotated_at BIGINT NOT NULL DEFAULT 0);
CREATE INDEX sessions_user ON sessions(user_id);
CREATE INDEX sessions_expiry ON sessions(expires_at);
CREATE TABLE email_codes (
    address TEXT PRIMARY KEY,
    code_hash TEXT NOT NULL,
    sent_at BIGINT NOT NULL,
    expires_at BIGINT NOT NULL,
    wrong_tries INTEGER NOT NULL DEFAULT 0);
CREATE TABLE saves (
    user_id TEXT PRIMARY KEY REFERENCES users(id) ON DELETE CASCADE,
    data TEXT NOT NULL,
    total_points BIGINT NOT NULL,
    level BIGINT NOT NULL,
    updated_at BIGINT NOT NULL);
CREATE TABLE standings (
    user_id TEXT PRIMARY KEY REFERENCES users(id) ON DELETE CASCADE,
    name TEXT NOT NULL,
    total_points BIGINT NOT NULL,
    points_held BIGINT NOT NULL,
    core_sectors BIGINT NOT NULL,
    level BIGINT NOT NULL,
    holdings TEXT NOT NULL,
    updated_at BIGINT NOT NULL);
CREATE TABLE season_standings (
    season INTEGER NOT NULL,
    user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    name TEXT NOT NULL,
    points BIGINT NOT NULL,
    cores BIGINT NOT NULL,
    level BIGINT NOT NULL,
    updated_at BIGINT NOT NULL,
    PRIMARY KEY (season, user_id));
CREATE INDEX season_standings_user ON season_standings(user_id);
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
CREATE TABLE social_meta (key TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE invite_codes (
    user_id TEXT PRIMARY KEY REFERENCES users(id) ON DELETE CASCADE,
    code TEXT NOT NULL UNIQUE);
CREATE TABLE friends (
    user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    friend_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    created_at BIGINT NOT NULL,
    PRIMARY KEY (user_id, friend_id));
CREATE INDEX friends_friend ON friends(friend_id);
CREATE TABLE invite_rewards (
    invitee_id TEXT PRIMARY KEY REFERENCES users(id) ON DELETE CASCADE,
    inviter_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    status INTEGER NOT NULL,
    created_at BIGINT NOT NULL);
CREATE INDEX invite_rewards_inviter ON invite_rewards(inviter_id);
CREATE TABLE season_archive (
    season INTEGER PRIMARY KEY,
    started BIGINT NOT NULL,
    ended BIGINT NOT NULL,
    players INTEGER NOT NULL);
CREATE TABLE season_archive_rows (
    season INTEGER NOT NULL REFERENCES season_archive(season),
    position INTEGER NOT NULL,
    rank INTEGER NOT NULL,
    user_id TEXT REFERENCES users(id) ON DELETE SET NULL,
    name TEXT NOT NULL,
    cores BIGINT NOT NULL,
    points BIGINT NOT NULL,
    PRIMARY KEY (season, position));
CREATE INDEX season_archive_rows_user ON season_archive_rows(user_id);
CREATE TABLE listings (
    id TEXT PRIMARY KEY,
    seller_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    asset TEXT NOT NULL,
    price INTEGER NOT NULL,
    qty INTEGER NOT NULL,
    created_at BIGINT NOT NULL);
CREATE INDEX listings_asset ON listings(asset, price);
CREATE INDEX listings_seller ON listings(seller_id);
CREATE TABLE sales (
    id BIGSERIAL PRIMARY KEY,
    asset TEXT NOT NULL,
    price INTEGER NOT NULL,
    qty INTEGER NOT NULL,
    at BIGINT NOT NULL);
CREATE INDEX sales_at ON sales(at);
CREATE TABLE trader_scores (
    period INTEGER NOT NULL,
    user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    tax BIGINT NOT NULL,
    trades INTEGER NOT NULL,
    last_at BIGINT NOT NULL,
    PRIMARY KEY (period, user_id));
CREATE INDEX trader_scores_user ON trader_scores(user_id);
CREATE TABLE attempts (key TEXT PRIMARY KEY, clear_at BIGINT NOT NULL);
CREATE INDEX attempts_clear ON attempts(clear_at);
CREATE TABLE key_fingerprint (
    only_row BOOLEAN PRIMARY KEY DEFAULT TRUE CHECK (only_row),
    fingerprint TEXT NOT NULL);
)",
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
constexpr std::int64_t kSkeletonKeys = 3;

// A name whose new key another commander already holds keeps its old one: nobody loses a name, and new
// names clash with both.
void RemakeNameKeys(PgConnection& db) {
    PgRows users = db.Query("SELECT id, display_name FROM users WHERE name_key IS NOT NULL");
    for (int i = 0; i < users.Count(); ++i)
        db.Query("UPDATE users SET name_key = $1 WHERE id = $2 AND NOT EXISTS "
                 "(SELECT 1 FROM users WHERE name_key = $1 AND id <> $2)",
                 NameKey(users.Text(i, 1)), users.Text(i, 0));
}

// The number every node's schema steps wait on, so two nodes never run the same step.
constexpr const char* kMigrationLock = "SELECT pg_advisory_xact_lock(7350001)";

}  // namespace

int PostgresSchemaVersion() {
    return static_cast<int>(std::size(kSteps));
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
        for (std::int64_t v = current; v < PostgresSchemaVersion(); ++v) db.Execute(kSteps[v]);
        if (current > 0 && current < kSkeletonKeys) RemakeNameKeys(db);
        db.Query("UPDATE schema_version SET version = $1", PostgresSchemaVersion());
        db.Execute("COMMIT");
    } catch (...) {
        db.Execute("ROLLBACK");
        throw;
    }
}

std::string AdoptKeyFingerprint(PgConnection& db, const std::string& fingerprint) {
    db.Query("INSERT INTO key_fingerprint (fingerprint) VALUES ($1) ON CONFLICT DO NOTHING", fingerprint);
    PgRows stored = db.Query("SELECT fingerprint FROM key_fingerprint");
    if (!stored.Empty() && stored.Text(0, 0) == fingerprint) return "";
    return "the database is shared by nodes with other session_key, refresh_key and code_key settings: give "
           "this node the same keys as the others";
}

}  // namespace server
