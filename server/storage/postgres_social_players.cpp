// Commanders with their saves and standings, the inbox and the social settings.
#include <algorithm>

#include "server/core/crypto.h"
#include "server/storage/postgres_social_tx.h"

namespace server {

namespace {

// The first number of the advisory locks that stand in for a setting's row before it exists; the second
// is the setting's name hashed.
constexpr int kAbsentMetaLock = 7350003;

std::optional<std::string> FirstValue(const PgRows& q) {
    if (q.Empty()) return std::nullopt;
    return q.Text(0, 0);
}

}  // namespace

std::optional<std::string> PostgresSocialTx::Meta(const std::string& key) {
    if (!writing_) return FirstValue(db_.Query("SELECT value FROM social_meta WHERE key = $1", key));
    constexpr const char* kLocked = "SELECT value FROM social_meta WHERE key = $1 FOR UPDATE";
    if (auto value = FirstValue(db_.Query(kLocked, key))) return value;
    // No row to lock yet (a new database's first Market period): two writers would both start from
    // nothing and the later one's SetMeta would replace the earlier one's, losing its tax. The key's lock
    // makes the later one wait until the earlier one commits, and its second look then finds that row
    // and locks it.
    db_.Query("SELECT pg_advisory_xact_lock($1, hashtext($2))", kAbsentMetaLock, key);
    return FirstValue(db_.Query(kLocked, key));
}

void PostgresSocialTx::SetMeta(const std::string& key, const std::string& value) {
    db_.Query(
        "INSERT INTO social_meta (key, value) VALUES ($1, $2) ON CONFLICT (key) DO UPDATE SET value = "
        "excluded.value",
        key, value);
}

void PostgresSocialTx::LockPlayer(const std::string& userId) {
    if (writing_) db_.Query("SELECT 1 FROM users WHERE id = $1 FOR UPDATE", userId);
}

std::optional<CommanderRow> PostgresSocialTx::Commander(const std::string& userId) {
    PgRows q = db_.Query("SELECT id, display_name, created_at FROM users WHERE id = $1", userId);
    if (q.Empty()) return std::nullopt;
    return CommanderRow{q.Text(0, 0), q.Text(0, 1), q.Int(0, 2)};
}

std::vector<StandingRow> PostgresSocialTx::Standings(int season) {
    PgRows q = db_.Query(
        "SELECT u.id, u.display_name, COALESCE(s.total_points, 0), COALESCE(s.points_held, 0), "
        "COALESCE(s.core_sectors, 0), COALESCE(s.level, 0), COALESCE(s.holdings, '{}'), "
        "(ss.user_id IS NOT NULL)::int, COALESCE(ss.points, 0), COALESCE(ss.cores, 0), COALESCE(ss.level, 0) "
        "FROM users u LEFT JOIN standings s ON s.user_id = u.id "
        "LEFT JOIN season_standings ss ON ss.user_id = u.id AND ss.season = $1 "
        "WHERE u.display_name <> ''",
        season);
    std::vector<StandingRow> rows;
    for (int r = 0; r < q.Count(); ++r)
        rows.push_back({q.Text(r, 0), q.Text(r, 1), q.Int(r, 2), q.Int(r, 3), q.Int(r, 4), q.Int(r, 5),
                        q.Text(r, 6), q.Int(r, 7) != 0, q.Int(r, 8), q.Int(r, 9), q.Int(r, 10)});
    return rows;
}

bool PostgresSocialTx::ReachedLevel(const std::string& userId, int level) {
    return !db_.Query("SELECT 1 FROM standings WHERE user_id = $1 AND level >= $2", userId, level).Empty();
}

int PostgresSocialTx::LowestStandingSeason() {
    return static_cast<int>(db_.Query("SELECT COALESCE(MIN(season), 0) FROM season_standings").Int(0, 0));
}

std::optional<engine::Json> PostgresSocialTx::Save(const std::string& userId) {
    PgRows q = writing_ ? db_.Query("SELECT data FROM saves WHERE user_id = $1 FOR UPDATE", userId)
                        : db_.Query("SELECT data FROM saves WHERE user_id = $1", userId);
    if (q.Empty()) return std::nullopt;
    return engine::ParseObject(q.Text(0, 0));
}

void PostgresSocialTx::PutSave(const std::string& userId, const engine::Json& save) {
    db_.Query("UPDATE saves SET data = $1 WHERE user_id = $2", save.dump(), userId);
}

void PostgresSocialTx::AddInbox(const std::string& userId, int points, const std::string& asset, int qty,
                                const std::string& note, std::int64_t now) {
    db_.Query(
        "INSERT INTO inbox (id, user_id, points, asset, qty, note, claimed, created_at) "
        "VALUES ($1, $2, $3, $4, $5, $6, FALSE, $7)",
        RandomHex(16), userId, points, asset, asset.empty() ? 0 : qty, note, now);
}

std::vector<InboxRow> PostgresSocialTx::ClaimInbox(const std::string& userId, std::int64_t maxItems) {
    PgRows q = db_.Query(
        "SELECT seq, points, asset, qty, note FROM inbox WHERE user_id = $1 AND NOT claimed "
        "ORDER BY created_at, seq FOR UPDATE",
        userId);
    std::vector<InboxRow> rows;
    std::int64_t items = 0;
    for (int r = 0; r < q.Count() && items < maxItems; ++r) {
        rows.push_back(
            {static_cast<int>(q.Int(r, 1)), q.Text(r, 2), static_cast<int>(q.Int(r, 3)), q.Text(r, 4)});
        items += std::max<std::int64_t>(1, rows.back().qty);
        db_.Query("UPDATE inbox SET claimed = TRUE WHERE seq = $1", q.Int(r, 0));
    }
    return rows;
}

}  // namespace server
