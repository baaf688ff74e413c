// Commanders with their saves and standings, the inbox and the social settings.
#include "server/storage/sqlite_social_tx.h"

#include <algorithm>

#include "server/core/crypto.h"

namespace server {

// Returns nullopt when no row has this key, so a key stored with an empty text still comes back as
// an empty string.
std::optional<std::string> SqliteSocialTx::Meta(const std::string& key) {
    Statement& q = db_.Prepare("SELECT value FROM social_meta WHERE key = ?").Bind(key);
    if (!StepOnce(q)) return std::nullopt;
    std::string value = q.Text(0);
    Done(q);
    return value;
}

// Inserts the key or overwrites its value in one statement, so callers need no Meta call first to
// learn whether it exists.
void SqliteSocialTx::SetMeta(const std::string& key, const std::string& value) {
    db_.Prepare(
           "INSERT INTO social_meta (key, value) VALUES (?, ?) ON CONFLICT (key) DO UPDATE SET value = "
           "excluded.value")
        .Bind(key, value)
        .Run();
}

std::optional<CommanderRow> SqliteSocialTx::Commander(const std::string& userId) {
    Statement& q = db_.Prepare("SELECT id, display_name, created_at FROM users WHERE id = ?").Bind(userId);
    if (!StepOnce(q)) return std::nullopt;
    CommanderRow row{q.Text(0), q.Text(1), q.Int(2)};
    Done(q);
    return row;
}

// Starts from users and left-joins the figures, so a named commander who has submitted nothing
// still gets a row of zeros and '{}' holdings. The season test sits in the ON clause: in WHERE it
// would drop everyone without a row for that season. The IS NOT NULL column keeps "no season row"
// apart from a season row of zeros. No order is set, so callers must sort for themselves.
std::vector<StandingRow> SqliteSocialTx::Standings(int season) {
    Statement& q = db_.Prepare(
        "SELECT u.id, u.display_name, COALESCE(s.total_points, 0), COALESCE(s.points_held, 0), "
        "COALESCE(s.core_sectors, 0), COALESCE(s.level, 0), COALESCE(s.holdings, '{}'), "
        "ss.user_id IS NOT NULL, COALESCE(ss.points, 0), COALESCE(ss.cores, 0), COALESCE(ss.level, 0) "
        "FROM users u LEFT JOIN standings s ON s.user_id = u.id "
        "LEFT JOIN season_standings ss ON ss.user_id = u.id AND ss.season = ? "
        "WHERE u.display_name <> ''");
    q.Bind(season);
    std::vector<StandingRow> rows;
    // StandingRow is filled by position, so the SELECT list and the struct's fields must change
    // together.
    while (q.Step())
        rows.push_back({q.Text(0), q.Text(1), q.Int(2), q.Int(3), q.Int(4), q.Int(5), q.Text(6),
                        q.Int(7) != 0, q.Int(8), q.Int(9), q.Int(10)});
    return rows;
}

// A user without a standings row has reached no level at all, so even level 0 answers false.
bool SqliteSocialTx::ReachedLevel(const std::string& userId, int level) {
    Statement& q = db_.Prepare("SELECT 1 FROM standings WHERE user_id = ? AND level >= ?").Bind(userId, level);
    bool played = StepOnce(q);
    Done(q);
    return played;
}

// MIN over an empty table still yields one row holding NULL, which COALESCE turns into 0. That is
// why the result of StepOnce can go unchecked, and why 0 stands for no seasons.
int SqliteSocialTx::LowestStandingSeason() {
    Statement& q = db_.Prepare("SELECT COALESCE(MIN(season), 0) FROM season_standings").Bind();
    StepOnce(q);
    int season = static_cast<int>(q.Int(0));
    Done(q);
    return season;
}

std::optional<engine::Json> SqliteSocialTx::Save(const std::string& userId) {
    Statement& q = db_.Prepare("SELECT data FROM saves WHERE user_id = ?").Bind(userId);
    if (!StepOnce(q)) return std::nullopt;
    std::string data = q.Text(0);
    Done(q);
    return engine::ParseObject(data);
}

// Only updates: a user with no save row gets none here. The total_points, level and updated_at
// columns beside the data stay as they were.
void SqliteSocialTx::PutSave(const std::string& userId, const engine::Json& save) {
    db_.Prepare("UPDATE saves SET data = ? WHERE user_id = ?").Bind(save.dump(), userId).Run();
}

void SqliteSocialTx::AddInbox(const std::string& userId, int points, const std::string& asset, int qty,
                              const std::string& note, std::int64_t now) {
    // An entry without an asset is stored with quantity 0 whatever the caller passed, so asset ""
    // with qty 5 goes in as 0.
    db_.Prepare(
           "INSERT INTO inbox (id, user_id, points, asset, qty, note, claimed, created_at) "
           "VALUES (?, ?, ?, ?, ?, ?, 0, ?)")
        .Bind(RandomHex(16), userId, points, asset, asset.empty() ? 0 : qty, note, now)
        .Run();
}

// Takes unclaimed entries oldest first until their quantities reach maxItems. The limit is tested
// before each step, so the last entry may overshoot but is never split: with maxItems 10 and
// quantities 4, 4, 5 and 1, the sum runs 4, 8, 13, the first three are taken and the fourth waits
// for the next call.
std::vector<InboxRow> SqliteSocialTx::ClaimInbox(const std::string& userId, std::int64_t maxItems) {
    Statement& q = db_.Prepare(
                          "SELECT rowid, points, asset, qty, note FROM inbox WHERE user_id = ? AND claimed = 0 "
                          "ORDER BY created_at, rowid")
                       .Bind(userId);
    std::vector<InboxRow> rows;
    std::vector<std::int64_t> taken;
    std::int64_t items = 0;
    while (items < maxItems && q.Step()) {
        taken.push_back(q.Int(0));
        rows.push_back({static_cast<int>(q.Int(1)), q.Text(2), static_cast<int>(q.Int(3)), q.Text(4)});
        // An entry with quantity 0, such as one that carries only points, counts as one item, so
        // the limit also bounds the number of rows.
        items += std::max<std::int64_t>(1, rows.back().qty);
    }
    Done(q);
    // The marking waits until the SELECT is finished, because that query filters on the very
    // column being changed.
    for (std::int64_t rowid : taken) db_.Prepare("UPDATE inbox SET claimed = 1 WHERE rowid = ?").Bind(rowid).Run();
    return rows;
}

}  // namespace server
