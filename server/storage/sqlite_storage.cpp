/*
 * Runs the operations on accounts, sessions, e-mail codes, attempts, saves and standings as
 * lambdas handed to connections_, which gives each a Database: Read for look-ups, Write for what
 * changes a row. A write that has to look before it changes opens a Transaction, reads, decides,
 * and reaches Commit only on the paths whose changes are to stay. Statements come from Prepare as
 * references, so a row is copied out and then let go with an empty Bind() before the next step. No
 * clock is read here: the times come in with the arguments.
 */
#include "server/storage/sqlite_storage.h"

#include <algorithm>

#include "engine/utf8.h"
#include "records/server_records.h"
#include "server/core/commander_names.h"
#include "server/storage/attempt_limit.h"

namespace server {
namespace {

// Reads by position, so a SELECT handed here must list id, username, display_name, email,
// google_id, custom_id and created_at in just this order, which is also the order of Account's
// fields. A column slipped into the middle of one query would shift texts into the wrong fields
// without a compile error.
Account ReadAccount(const Statement& row) {
    return Account{row.Text(0), row.Text(1), row.Text(2), row.Text(3), row.Text(4), row.Text(5), row.Int(6)};
}

// Takes a bound statement that gives at most one row. The strings are copied into the Account
// before the cursor is released, so the answer outlives the row.
std::optional<Account> QueryAccount(Statement& statement) {
    if (!statement.Step()) return std::nullopt;
    Account account = ReadAccount(statement);
    statement.Bind();  // release the read cursor at once
    return account;
}

// Picks the look-up for a kind of identity; the caller binds the id as its one parameter. A device
// id is found through the devices table, joined to its user, while custom and Google ids are
// columns of users itself.
Statement& FindStatement(Database& db, IdKind kind) {
    switch (kind) {
        case IdKind::Device:
            return db.Prepare(
                "SELECT u.id, u.username, u.display_name, u.email, u.google_id, u.custom_id, u.created_at "
                "FROM devices d JOIN users u ON u.id = d.user_id WHERE d.id = ?");
        case IdKind::Custom:
            return db.Prepare(
                "SELECT id, username, display_name, email, google_id, custom_id, created_at FROM users "
                "WHERE custom_id = ?");
        case IdKind::Google:
            break;
    }
    return db.Prepare(
        "SELECT id, username, display_name, email, google_id, custom_id, created_at FROM users WHERE "
        "google_id = ?");
}

// The moment the key's attempts will have come back after one more now, or nullopt when it does not fit.
std::optional<std::int64_t> NextClear(Database& db, const AttemptLimit& limit, std::int64_t now) {
    // A key without a row starts from clear_at 0, that is, with nothing used yet.
    Statement& row = db.Prepare("SELECT clear_at FROM attempts WHERE key = ?").Bind(limit.key);
    std::int64_t clearAt = row.Step() ? row.Int(0) : 0;
    row.Bind();
    // The qualified name picks the arithmetic in the server namespace; this helper only adds the
    // stored clear_at to it.
    return server::NextClear(limit, clearAt, now);
}

// NULL for an empty text, so UNIQUE columns allow any number of accounts without one.
std::optional<std::string> NullIfEmpty(const std::string& text) {
    return text.empty() ? std::nullopt : std::optional<std::string>(text);
}

}  // namespace

SqliteStorage::SqliteStorage(SqliteConnections& connections) : connections_(connections) {}

std::optional<Account> SqliteStorage::FindAccount(IdKind kind, const std::string& id) {
    return connections_.Read([&](Database& db) -> std::optional<Account> {
        return QueryAccount(FindStatement(db, kind).Bind(id));
    });
}

std::optional<Account> SqliteStorage::GetAccount(const std::string& userId) {
    return connections_.Read([&](Database& db) -> std::optional<Account> {
        return QueryAccount(
            db.Prepare("SELECT id, username, display_name, email, google_id, custom_id, created_at "
                       "FROM users WHERE id = ?")
                .Bind(userId));
    });
}

// Look-up and insert share one write, so two first logins with the same id cannot both find
// nothing and make two accounts: the second finds the row of the first. An existing account is
// answered as stored, and nothing of fresh is used.
Account SqliteStorage::FindOrCreateAccount(IdKind kind, const std::string& id, const Account& fresh,
                                           bool& created) {
    return connections_.Write([&](Database& db) -> Account {
        Transaction tx(db);
        if (auto existing = QueryAccount(FindStatement(db, kind).Bind(id))) {
            created = false;
            return *existing;
        }
        Account account = fresh;
        // The identity is written over whatever fresh carries. A device id has no column in users
        // and goes into devices below.
        if (kind == IdKind::Custom) account.custom_id = id;
        if (kind == IdKind::Google) account.google_id = id;
        // The display name starts as an empty text and name_key is not set; SaveProfile writes
        // both together.
        Statement& insert = db.Prepare(
            "INSERT INTO users (id, username, display_name, email, google_id, custom_id, created_at) "
            "VALUES (?, ?, '', ?, ?, ?, ?)");
        insert
            .Bind(account.id, account.username, account.email, NullIfEmpty(account.google_id),
                  NullIfEmpty(account.custom_id), account.created_at)
            .Run();
        // The user's row goes in first so that the device row has an account to point at. Both are
        // committed together, as the look-up by device joins the two tables and needs both rows.
        if (kind == IdKind::Device)
            db.Prepare("INSERT INTO devices (id, user_id) VALUES (?, ?)").Bind(id, account.id).Run();
        tx.Commit();
        created = true;
        return account;
    });
}

LinkOutcome SqliteStorage::LinkGoogle(const std::string& userId, const std::string& googleId,
                                      const std::string& email) {
    return connections_.Write([&](Database& db) -> LinkOutcome {
        Transaction tx(db);
        auto holder = QueryAccount(FindStatement(db, IdKind::Google).Bind(googleId));
        // Another account holding the Google id refuses the link, but the same account linking
        // again passes and ends in Linked.
        if (holder && holder->id != userId) return LinkOutcome::TakenByAnother;
        // An address already on the account stays as it is; the one given only fills an empty
        // field.
        db.Prepare(
              "UPDATE users SET google_id = ?, email = CASE WHEN email = '' THEN ? ELSE email END WHERE id = "
              "?")
            .Bind(googleId, email, userId)
            .Run();
        // SQLite counts a matched row even when its values stay the same, so 0 means that no user
        // has this id.
        if (db.Changes() == 0) return LinkOutcome::NoAccount;
        tx.Commit();
        return LinkOutcome::Linked;
    });
}

// The name is claimed before the profile is stored, and a refusal returns before Commit, so a
// taken name leaves the old profile in place as well. An empty name skips the first half and keeps
// the current display name.
NameOutcome SqliteStorage::SaveProfile(const std::string& userId, const std::string& name,
                                       const std::string& profileJson, std::int64_t now) {
    return connections_.Write([&](Database& db) -> NameOutcome {
        Transaction tx(db);
        if (!name.empty()) {
            std::string key = NameKey(name);
            // Names are compared by their NameKey, not by their spelling. The player's own row is
            // left out by id, so saving the same name again does not count as taken.
            Statement& holder =
                db.Prepare("SELECT id FROM users WHERE name_key = ? AND id <> ?").Bind(key, userId);
            bool taken = holder.Step();
            holder.Bind();
            if (taken) return NameOutcome::Taken;
            db.Prepare("UPDATE users SET display_name = ?, name_key = ? WHERE id = ?")
                .Bind(name, key, userId)
                .Run();
            if (db.Changes() == 0) return NameOutcome::NoAccount;
        }
        // Selecting from users makes this insert nothing for an unknown user, which the count of 0
        // below detects when no name was given. The WHERE is needed for the syntax too: without it
        // SQLite would take the ON of ON CONFLICT for a join's.
        db.Prepare(
              "INSERT INTO profiles (user_id, data, updated_at) SELECT id, ?2, ?3 FROM users WHERE id = ?1 "
              "ON CONFLICT (user_id) DO UPDATE SET data = excluded.data, updated_at = excluded.updated_at")
            .Bind(userId, profileJson, now)
            .Run();
        if (db.Changes() == 0) return NameOutcome::NoAccount;
        tx.Commit();
        return NameOutcome::Saved;
    });
}

bool SqliteStorage::DeleteAccount(const std::string& userId) {
    // The codes have to go first: their address is looked up in the very row that the second
    // statement removes.
    return connections_.Write([&](Database& db) -> bool {
        Transaction tx(db);
        // Pending codes are kept by address, not by account.
        db.Prepare("DELETE FROM email_codes WHERE address IN (SELECT email FROM users WHERE id = ?)")
            .Bind(userId)
            .Run();
        // Everything else the account owns goes with it through ON DELETE CASCADE.
        db.Prepare("DELETE FROM users WHERE id = ?").Bind(userId).Run();
        // Changes() speaks of the latest statement, so it has to be read before another one runs.
        // Rows removed by the cascade are not counted in it, only the user's own.
        bool removed = db.Changes() > 0;
        tx.Commit();
        return removed;
    });
}

// Sets no previous refresh id and no rotation time; UseRefresh writes those at the first rotation.
void SqliteStorage::AddSession(const std::string& sessionId, const std::string& userId,
                               const std::string& refreshId, std::int64_t expiresAt) {
    connections_.Write([&](Database& db) {
        db.Prepare("INSERT INTO sessions (id, user_id, expires_at, refresh_id) VALUES (?, ?, ?, ?)")
            .Bind(sessionId, userId, expiresAt, refreshId)
            .Run();
    });
}

// As one write, two calls with the same token are taken in turn: the first rotates the id, and the
// second finds its own id in previous and is given the one the first call put in place.
std::optional<std::string> SqliteStorage::UseRefresh(const RefreshUse& use) {
    return connections_.Write([&](Database& db) -> std::optional<std::string> {
        Transaction tx(db);
        Statement& row = db.Prepare(
                               "SELECT refresh_id, previous_refresh_id, rotated_at FROM sessions "
                               "WHERE id = ? AND user_id = ? AND expires_at > ?")
                             .Bind(use.sessionId, use.userId, use.now);
        if (!row.Step()) return std::nullopt;
        const std::string current = row.Text(0), previous = row.Text(1);
        const std::int64_t rotatedAt = row.Int(2);
        row.Bind();
        if (use.presentedId == current) {
            // The right-hand sides see the row as it was, so previous_refresh_id gets the id being
            // replaced. With current A and previous Z, a fresh B leaves current B and previous A,
            // and Z is no longer known.
            db.Prepare(
                  "UPDATE sessions SET previous_refresh_id = refresh_id, refresh_id = ?, rotated_at = ?, "
                  "expires_at = ? WHERE id = ?")
                .Bind(use.freshId, use.now, use.expiresAt, use.sessionId)
                .Run();
            tx.Commit();
            return use.freshId;
        }
        // With rotated_at 1000 and a grace of 30, the replaced id is still answered at 1030 and
        // ends the session at 1031. Neither rotated_at nor expires_at moves here, so repeated use
        // does not lengthen the grace.
        if (use.presentedId == previous && use.now - rotatedAt <= use.grace) return current;
        // This path needs its Commit although it answers nullopt, as the end of the session is a
        // change that has to stay.
        db.Prepare("DELETE FROM sessions WHERE id = ?").Bind(use.sessionId).Run();
        tx.Commit();
        return std::nullopt;
    });
}

std::optional<LiveSession> SqliteStorage::SessionLive(const std::string& sessionId, const std::string& userId,
                                                      std::int64_t now) {
    return connections_.Read([&](Database& db) -> std::optional<LiveSession> {
        // The count is a subselect in the session's row, so a live session with nothing unclaimed
        // still gives one row, holding 0, whereas a session that fails the WHERE gives no row and
        // so nullopt.
        Statement& query =
            db.Prepare(
                  "SELECT (SELECT count(*) FROM inbox WHERE user_id = ?2 AND claimed = 0) FROM sessions "
                  "WHERE id = ?1 AND user_id = ?2 AND expires_at > ?3")
                .Bind(sessionId, userId, now);
        std::optional<LiveSession> live;
        if (query.Step()) live = LiveSession{static_cast<int>(query.Int(0))};
        query.Bind();
        return live;
    });
}

void SqliteStorage::RemoveSession(const std::string& sessionId) {
    connections_.Write(
        [&](Database& db) { db.Prepare("DELETE FROM sessions WHERE id = ?").Bind(sessionId).Run(); });
}

bool SqliteStorage::IssueEmailCode(const EmailCode& code, std::int64_t minInterval) {
    return connections_.Write([&](Database& db) -> bool {
        Transaction tx(db);
        Statement& last = db.Prepare("SELECT sent_at FROM email_codes WHERE address = ?").Bind(code.address);
        // With minInterval 60 and the last code sent at 1000, a new one is refused at 1059 and
        // accepted at 1060. An address without a row is not held back.
        bool tooSoon = last.Step() && code.sent_at - last.Int(0) < minInterval;
        last.Bind();
        if (tooSoon) return false;
        // Replacing the whole row makes the earlier code useless and starts the wrong tries at 0
        // again.
        db.Prepare(
              "INSERT OR REPLACE INTO email_codes (address, code_hash, sent_at, expires_at, wrong_tries) "
              "VALUES (?, ?, ?, ?, 0)")
            .Bind(code.address, code.code_hash, code.sent_at, code.expires_at)
            .Run();
        tx.Commit();
        return true;
    });
}

// The sending time goes with the row, so the next IssueEmailCode is not held back by minInterval.
void SqliteStorage::DropEmailCode(const std::string& address) {
    connections_.Write(
        [&](Database& db) { db.Prepare("DELETE FROM email_codes WHERE address = ?").Bind(address).Run(); });
}

CodeCheck SqliteStorage::UseEmailCode(const std::string& address, const std::string& codeHash,
                                      std::int64_t now, int maxTries) {
    return connections_.Write([&](Database& db) -> CodeCheck {
        Transaction tx(db);
        Statement& row =
            db.Prepare("SELECT code_hash, expires_at, wrong_tries FROM email_codes WHERE address = ?")
                .Bind(address);
        if (!row.Step()) return CodeCheck::Missing;
        std::string storedHash = row.Text(0);
        std::int64_t expiresAt = row.Int(1);
        std::int64_t wrongTries = row.Int(2);
        row.Bind();
        auto remove = [&] { db.Prepare("DELETE FROM email_codes WHERE address = ?").Bind(address).Run(); };
        CodeCheck result;
        // Expiry is checked first, so from expires_at on even the right code is refused.
        if (expiresAt <= now) {
            remove();
            result = CodeCheck::Expired;
        } else if (storedHash == codeHash) {
            remove();
            result = CodeCheck::Accepted;
        } else if (wrongTries + 1 >= maxTries) {
            // The present try is included: with maxTries 5 and 4 wrong tries stored, 4 + 1 reaches
            // 5 and the code is removed.
            remove();
            result = CodeCheck::TooManyTries;
        } else {
            db.Prepare("UPDATE email_codes SET wrong_tries = wrong_tries + 1 WHERE address = ?")
                .Bind(address)
                .Run();
            result = CodeCheck::Wrong;
        }
        // Every branch above changed the table, the wrong try included; without the Commit it
        // would not count towards maxTries.
        tx.Commit();
        return result;
    });
}

bool SqliteStorage::CountAttempt(const std::vector<AttemptLimit>& limits, std::int64_t now) {
    return connections_.Write([&](Database& db) -> bool {
        Transaction tx(db);
        // The first loop only reads, so a used-up limit returns before any row is touched; the new
        // values wait in next, index for index with limits.
        std::vector<std::int64_t> next;
        for (const AttemptLimit& limit : limits) {
            auto clearAt = NextClear(db, limit, now);
            if (!clearAt) return false;
            next.push_back(*clearAt);
        }
        for (size_t i = 0; i < limits.size(); ++i)
            db.Prepare("INSERT OR REPLACE INTO attempts (key, clear_at) VALUES (?, ?)")
                .Bind(limits[i].key, next[i])
                .Run();
        tx.Commit();
        return true;
    });
}

// Runs on a reader and reserves nothing: another call may use up the last attempt in the meantime,
// so CountAttempt remains the one that decides.
bool SqliteStorage::AttemptLeft(const AttemptLimit& limit, std::int64_t now) {
    return connections_.Read([&](Database& db) -> bool { return NextClear(db, limit, now).has_value(); });
}

std::optional<std::string> SqliteStorage::LoadSave(const std::string& userId) {
    return connections_.Read([&](Database& db) -> std::optional<std::string> {
        Statement& query = db.Prepare("SELECT data FROM saves WHERE user_id = ?").Bind(userId);
        if (!query.Step()) return std::nullopt;
        std::string data = query.Text(0);
        query.Bind();
        return data;
    });
}

SaveOutcome SqliteStorage::StoreSave(const std::string& userId, const std::string& data,
                                     std::int64_t totalPoints, std::int64_t level, std::int64_t now,
                                     const SaveRule& rule) {
    return connections_.Write([&](Database& db) -> SaveOutcome {
        Transaction tx(db);
        Statement& stored = db.Prepare("SELECT data, updated_at FROM saves WHERE user_id = ?").Bind(userId);
        std::optional<std::string> current;
        std::int64_t storedAt = 0;
        if (stored.Step()) {
            current = stored.Text(0);
            storedAt = stored.Int(1);
        }
        stored.Bind();
        // A player's first save is stored without asking the rule. The rule runs during this
        // write's turn, so a slow one delays the writes queued behind it.
        if (current && !rule(*current, storedAt)) return SaveOutcome::Behind;
        // The updated_at written here is what the rule is given as storedAt at a later upload.
        db.Prepare(
              "INSERT INTO saves (user_id, data, total_points, level, updated_at) VALUES (?, ?, ?, ?, ?) "
              "ON CONFLICT (user_id) DO UPDATE SET data = excluded.data, total_points = "
              "excluded.total_points, "
              "level = excluded.level, updated_at = excluded.updated_at")
            .Bind(userId, data, totalPoints, level, now)
            .Run();
        tx.Commit();
        return SaveOutcome::Stored;
    });
}

void SqliteStorage::SubmitStanding(const std::string& userId, int season, const records::RunPayload& s,
                                   std::int64_t now) {
    connections_.Write([&](Database& db) {
        Transaction tx(db);
        // The old totals must be read before the upsert below overwrites them. With 1000 points
        // stored and 1200 submitted, the season gains 200; a first submission is measured from 0
        // and brings its whole total, and a lower total adds 0 instead of taking points away.
        Statement& before =
            db.Prepare("SELECT total_points, core_sectors FROM standings WHERE user_id = ?").Bind(userId);
        std::int64_t oldPoints = 0, oldCores = 0;
        if (before.Step()) {
            oldPoints = before.Int(0);
            oldCores = before.Int(1);
        }
        before.Bind();
        db.Prepare(
              "INSERT INTO standings (user_id, name, total_points, points_held, core_sectors, level, "
              "holdings, "
              "updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT (user_id) DO UPDATE SET name = "
              "excluded.name, "
              "total_points = excluded.total_points, points_held = excluded.points_held, "
              "core_sectors = excluded.core_sectors, level = excluded.level, holdings = excluded.holdings, "
              "updated_at = excluded.updated_at")
            .Bind(userId, s.name, s.total_points, s.points_held, s.core_sectors, s.level, s.holdings, now)
            .Run();
        // Lifetime figures never shrink, so the growth since the last submission is what this season earned.
        db.Prepare(
              "INSERT INTO season_standings (season, user_id, name, points, cores, level, updated_at) "
              "VALUES (?, ?, ?, ?, ?, ?, ?) ON CONFLICT (season, user_id) DO UPDATE SET name = "
              "excluded.name, "
              "points = points + excluded.points, cores = cores + excluded.cores, level = excluded.level, "
              "updated_at = excluded.updated_at")
            .Bind(season, userId, s.name, std::max<std::int64_t>(0, s.total_points - oldPoints),
                  std::max<std::int64_t>(0, s.core_sectors - oldCores), s.level, now)
            .Run();
        // Both tables are committed together: were only standings kept, the growth would be lost
        // to the season, since the next submission is measured from the new totals.
        tx.Commit();
    });
}

// The bounds match the checks elsewhere: a session is live only while expires_at is above now, and
// a code is refused once expires_at is reached, so no usable row is dropped.
void SqliteStorage::PruneExpired(std::int64_t now) {
    connections_.Write([&](Database& db) {
        db.Prepare("DELETE FROM sessions WHERE expires_at <= ?").Bind(now).Run();
        db.Prepare("DELETE FROM email_codes WHERE expires_at <= ?").Bind(now).Run();
        // clear_at is kept in a unit kMicros times finer than now, so now is scaled up before the
        // two are compared.
        db.Prepare("DELETE FROM attempts WHERE clear_at <= ?").Bind(now * kMicros).Run();
    });
}

}  // namespace server
