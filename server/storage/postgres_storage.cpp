/*
 * Answers the account, session, e-mail code, attempt, save and standing operations by running SQL
 * on a connection borrowed from the pool. Lone statements go through Once; operations that look
 * first and then write go through Write or WriteUnless, so the look and the write share one
 * transaction. Such a job may run again from its start, so it rebuilds its results on each run
 * instead of relying on what an earlier run left in captured variables. The callers pass in the
 * current time, and refusals come back as values such as an outcome, false or nullopt.
 */
#include "server/storage/postgres_storage.h"

#include <algorithm>

#include "engine/utf8.h"
#include "records/server_records.h"
#include "server/core/commander_names.h"
#include "server/storage/attempt_limit.h"

namespace server {
namespace {

// A macro, so that it joins the neighbouring string literals into one query. The order must match
// the positions FirstAccount reads, the query must name the users table u, and the trailing space
// keeps the last column apart from FROM.
#define ACCOUNT_COLUMNS "u.id, u.username, u.display_name, u.email, u.google_id, u.custom_id, u.created_at "

// The lookups that end here match a primary key or a UNIQUE column, so the first row is the only
// one. No row becomes nullopt.
std::optional<Account> FirstAccount(const PgRows& rows) {
    if (rows.Empty()) return std::nullopt;
    return Account{rows.Text(0, 0), rows.Text(0, 1), rows.Text(0, 2), rows.Text(0, 3),
                   rows.Text(0, 4), rows.Text(0, 5), rows.Int(0, 6)};
}

// Takes the connection rather than the pool, so FindOrCreateAccount and LinkGoogle can look an
// account up inside the transaction that then writes. Device ids have a table of their own, since
// one account may have several; the other two kinds are columns of users.
std::optional<Account> QueryAccount(PgConnection& db, IdKind kind, const std::string& id) {
    switch (kind) {
        case IdKind::Device:
            return FirstAccount(db.Query("SELECT " ACCOUNT_COLUMNS
                                         "FROM devices d JOIN users u ON u.id = d.user_id WHERE d.id = $1",
                                         id));
        case IdKind::Custom:
            return FirstAccount(
                db.Query("SELECT " ACCOUNT_COLUMNS "FROM users u WHERE u.custom_id = $1", id));
        case IdKind::Google:
            break;
    }
    return FirstAccount(db.Query("SELECT " ACCOUNT_COLUMNS "FROM users u WHERE u.google_id = $1", id));
}

// NULL for an empty text, so UNIQUE columns allow any number of accounts without one.
std::optional<std::string> NullIfEmpty(const std::string& text) {
    return text.empty() ? std::nullopt : std::optional<std::string>(text);
}

}  // namespace

// Held by reference, so the pool must outlive this storage.
PostgresStorage::PostgresStorage(PostgresPool& pool) : pool_(pool) {}

std::optional<Account> PostgresStorage::FindAccount(IdKind kind, const std::string& id) {
    return pool_.Once([&](PgConnection& db) { return QueryAccount(db, kind, id); });
}

std::optional<Account> PostgresStorage::GetAccount(const std::string& userId) {
    return pool_.Once([&](PgConnection& db) {
        return FirstAccount(db.Query("SELECT " ACCOUNT_COLUMNS "FROM users u WHERE u.id = $1", userId));
    });
}

// The search and the insert are one transaction. `created` is set on both paths, because a job
// that runs again may find the account another node has just made.
Account PostgresStorage::FindOrCreateAccount(IdKind kind, const std::string& id, const Account& fresh,
                                             bool& created) {
    return pool_.Write([&](PgConnection& db) -> Account {
        if (auto existing = QueryAccount(db, kind, id)) {
            created = false;
            return *existing;
        }
        Account account = fresh;
        // The id that was searched for is stored where QueryAccount will look for it next time: a
        // custom or Google id in the account's own row, a device id in devices below.
        if (kind == IdKind::Custom) account.custom_id = id;
        if (kind == IdKind::Google) account.google_id = id;
        // A new account has an empty display_name and, as the column is not listed, a NULL
        // name_key; SaveProfile fills both. Until then the social Standings query leaves the
        // account out.
        db.Query(
            "INSERT INTO users (id, username, display_name, email, google_id, custom_id, created_at) "
            "VALUES ($1, $2, '', $3, $4, $5, $6)",
            account.id, account.username, account.email, NullIfEmpty(account.google_id),
            NullIfEmpty(account.custom_id), account.created_at);
        // Comes after the users row, which devices.user_id refers to.
        if (kind == IdKind::Device)
            db.Query("INSERT INTO devices (id, user_id) VALUES ($1, $2)", id, account.id);
        created = true;
        return account;
    });
}

LinkOutcome PostgresStorage::LinkGoogle(const std::string& userId, const std::string& googleId,
                                        const std::string& email) {
    LinkOutcome outcome = LinkOutcome::Linked;
    pool_.WriteUnless(
        [&](PgConnection& db) {
            // An account that already holds this Google id may link it again; only a different
            // holder stops the change.
            auto holder = QueryAccount(db, IdKind::Google, googleId);
            if (holder && holder->id != userId) {
                outcome = LinkOutcome::TakenByAnother;
                return;
            }
            // The sign-in address only fills an empty e-mail; one already stored stays. No updated
            // row means that the user id is unknown.
            PgRows updated = db.Query(
                "UPDATE users SET google_id = $1, email = CASE WHEN email = '' THEN $2 ELSE email END "
                "WHERE id = $3",
                googleId, email, userId);
            outcome = updated.Affected() == 0 ? LinkOutcome::NoAccount : LinkOutcome::Linked;
        },
        [&] { return outcome == LinkOutcome::Linked; });
    return outcome;
}

// An empty `name` means that only the profile is stored and the commander's name and key stay as
// they are.
NameOutcome PostgresStorage::SaveProfile(const std::string& userId, const std::string& name,
                                         const std::string& profileJson, std::int64_t now) {
    NameOutcome outcome = NameOutcome::Saved;
    pool_.WriteUnless(
        [&](PgConnection& db) {
            // Set again inside the job: without this, a second run that succeeds would still
            // report the Taken of the first.
            outcome = NameOutcome::Saved;
            if (!name.empty()) {
                std::string key = NameKey(name);
                // Compares keys, not spellings, so a name that differs but gives the same key is
                // taken too. Leaving out the user's own row lets a commander keep the name or
                // change it to another with the same key.
                if (!db.Query("SELECT 1 FROM users WHERE name_key = $1 AND id <> $2", key, userId).Empty()) {
                    outcome = NameOutcome::Taken;
                    return;
                }
                if (db.Query("UPDATE users SET display_name = $1, name_key = $2 WHERE id = $3", name, key,
                             userId)
                        .Affected() == 0) {
                    outcome = NameOutcome::NoAccount;
                    return;
                }
            }
            // Selecting the id from users makes an unknown account insert no row, which is
            // reported as NoAccount, instead of breaking the foreign key. With an empty name this
            // is the only check that the account exists.
            PgRows stored = db.Query(
                "INSERT INTO profiles (user_id, data, updated_at) SELECT id, $2, $3 FROM users WHERE id = $1 "
                "ON CONFLICT (user_id) DO UPDATE SET data = excluded.data, updated_at = excluded.updated_at",
                userId, profileJson, now);
            if (stored.Affected() == 0) outcome = NameOutcome::NoAccount;
        },
        [&] { return outcome == NameOutcome::Saved; });
    return outcome;
}

// Returns false when there was no such account. The codes go first because their address is read
// from the users row that the second statement removes. Rows in season_archive_rows stay, with
// their user_id set to NULL.
bool PostgresStorage::DeleteAccount(const std::string& userId) {
    return pool_.Write([&](PgConnection& db) {
        // Pending codes are kept by address, not by account.
        db.Query("DELETE FROM email_codes WHERE address IN (SELECT email FROM users WHERE id = $1)", userId);
        // Everything else the account owns, its sessions too, goes with it through ON DELETE CASCADE, so
        // every node refuses the account's tokens from the next call on.
        return db.Query("DELETE FROM users WHERE id = $1", userId).Affected() > 0;
    });
}

// previous_refresh_id and rotated_at keep their defaults until UseRefresh first replaces the
// refresh id.
void PostgresStorage::AddSession(const std::string& sessionId, const std::string& userId,
                                 const std::string& refreshId, std::int64_t expiresAt) {
    pool_.Once([&](PgConnection& db) {
        db.Query("INSERT INTO sessions (id, user_id, expires_at, refresh_id) VALUES ($1, $2, $3, $4)",
                 sessionId, userId, expiresAt, refreshId);
    });
}

// Returns the refresh id the client should hold from now on, or nullopt when the session is
// unknown, expired or ended here.
std::optional<std::string> PostgresStorage::UseRefresh(const RefreshUse& use) {
    return pool_.Write([&](PgConnection& db) -> std::optional<std::string> {
        // Locked, so two nodes refreshing the same session take turns: the second sees the first's
        // replacement and answers within the grace, or ends the session.
        PgRows row = db.Query(
            "SELECT refresh_id, previous_refresh_id, rotated_at FROM sessions "
            "WHERE id = $1 AND user_id = $2 AND expires_at > $3 FOR UPDATE",
            use.sessionId, use.userId, use.now);
        if (row.Empty()) return std::nullopt;
        const std::string current = row.Text(0, 0), previous = row.Text(0, 1);
        // The right-hand sides of an UPDATE read the old row, so previous_refresh_id receives the
        // id just presented, not the fresh one.
        if (use.presentedId == current) {
            db.Query(
                "UPDATE sessions SET previous_refresh_id = refresh_id, refresh_id = $1, rotated_at = $2, "
                "expires_at = $3 WHERE id = $4",
                use.freshId, use.now, use.expiresAt, use.sessionId);
            return use.freshId;
        }
        // A client that repeats its last refresh gets the replacement already made, with no new
        // rotation and no later expiry. With rotated_at 1000 and a grace of 30, the previous id
        // still works at 1030 and ends the session at 1031.
        if (use.presentedId == previous && use.now - row.Int(0, 2) <= use.grace) return current;
        // Any other id deletes the whole session, so the current refresh id stops working as well.
        db.Query("DELETE FROM sessions WHERE id = $1", use.sessionId);
        return std::nullopt;
    });
}

std::optional<LiveSession> PostgresStorage::SessionLive(const std::string& sessionId,
                                                        const std::string& userId, std::int64_t now) {
    return pool_.Once([&](PgConnection& db) -> std::optional<LiveSession> {
        // One statement checks the session and counts the unclaimed inbox records. A live session
        // with an empty inbox still gives a row holding 0; no row at all means that the session is
        // not live.
        PgRows row = db.Query(
            "SELECT (SELECT count(*) FROM inbox WHERE user_id = $2 AND NOT claimed) FROM sessions "
            "WHERE id = $1 AND user_id = $2 AND expires_at > $3",
            sessionId, userId, now);
        if (row.Empty()) return std::nullopt;
        return LiveSession{static_cast<int>(row.Int(0, 0))};
    });
}

void PostgresStorage::RemoveSession(const std::string& sessionId) {
    pool_.Once([&](PgConnection& db) { db.Query("DELETE FROM sessions WHERE id = $1", sessionId); });
}

// Returns false and changes nothing when the last code for the address is too recent. With
// minInterval 60 and a code sent at 1000, a request at 1059 is refused and one at 1060 goes
// through.
bool PostgresStorage::IssueEmailCode(const EmailCode& code, std::int64_t minInterval) {
    return pool_.Write([&](PgConnection& db) {
        PgRows last = db.Query("SELECT sent_at FROM email_codes WHERE address = $1 FOR UPDATE", code.address);
        if (!last.Empty() && code.sent_at - last.Int(0, 0) < minInterval) return false;
        // An address has one row, so a new code replaces the old one, which no longer matches, and
        // starts with no wrong tries.
        db.Query(
            "INSERT INTO email_codes (address, code_hash, sent_at, expires_at, wrong_tries) "
            "VALUES ($1, $2, $3, $4, 0) ON CONFLICT (address) DO UPDATE SET code_hash = excluded.code_hash, "
            "sent_at = excluded.sent_at, expires_at = excluded.expires_at, wrong_tries = 0",
            code.address, code.code_hash, code.sent_at, code.expires_at);
        return true;
    });
}

// Removing the row also forgets sent_at, so the next IssueEmailCode for this address does not have
// to wait out the interval.
void PostgresStorage::DropEmailCode(const std::string& address) {
    pool_.Once([&](PgConnection& db) { db.Query("DELETE FROM email_codes WHERE address = $1", address); });
}

CodeCheck PostgresStorage::UseEmailCode(const std::string& address, const std::string& codeHash,
                                        std::int64_t now, int maxTries) {
    return pool_.Write([&](PgConnection& db) {
        // The row lock makes two nodes checking the same code take turns: only one of them can use it.
        PgRows row = db.Query(
            "SELECT code_hash, expires_at, wrong_tries FROM email_codes WHERE address = $1 FOR UPDATE",
            address);
        if (row.Empty()) return CodeCheck::Missing;
        auto remove = [&] { db.Query("DELETE FROM email_codes WHERE address = $1", address); };
        // Checked before the hash, so even the right code is refused from the moment expires_at is
        // reached.
        if (row.Int(0, 1) <= now) {
            remove();
            return CodeCheck::Expired;
        }
        if (row.Text(0, 0) == codeHash) {
            remove();
            return CodeCheck::Accepted;
        }
        // Counts the present wrong try as well: with maxTries 5 and 4 stored, this fifth wrong
        // code removes the row, and later tries find it Missing. The hash was compared first, so a
        // right code on the last try is still accepted.
        if (row.Int(0, 2) + 1 >= maxTries) {
            remove();
            return CodeCheck::TooManyTries;
        }
        db.Query("UPDATE email_codes SET wrong_tries = wrong_tries + 1 WHERE address = $1", address);
        return CodeCheck::Wrong;
    });
}

// Works in two passes: the first asks every limit, the second writes. An attempt that one limit
// refuses is therefore not counted against the others.
bool PostgresStorage::CountAttempt(const std::vector<AttemptLimit>& limits, std::int64_t now) {
    return pool_.Write([&](PgConnection& db) {
        std::vector<std::int64_t> next;
        for (const AttemptLimit& limit : limits) {
            PgRows row = db.Query("SELECT clear_at FROM attempts WHERE key = $1 FOR UPDATE", limit.key);
            auto clearAt = NextClear(limit, row.Empty() ? 0 : row.Int(0, 0), now);
            if (!clearAt) return false;
            next.push_back(*clearAt);
        }
        for (size_t i = 0; i < limits.size(); ++i)
            db.Query(
                "INSERT INTO attempts (key, clear_at) VALUES ($1, $2) ON CONFLICT (key) DO UPDATE SET "
                "clear_at = "
                "excluded.clear_at",
                limits[i].key, next[i]);
        return true;
    });
}

// Only looks, without a lock or a write, so the answer can be out of date by the time the attempt
// is made; CountAttempt decides again under its locks.
bool PostgresStorage::AttemptLeft(const AttemptLimit& limit, std::int64_t now) {
    return pool_.Once([&](PgConnection& db) {
        PgRows row = db.Query("SELECT clear_at FROM attempts WHERE key = $1", limit.key);
        return NextClear(limit, row.Empty() ? 0 : row.Int(0, 0), now).has_value();
    });
}

std::optional<std::string> PostgresStorage::LoadSave(const std::string& userId) {
    return pool_.Once([&](PgConnection& db) -> std::optional<std::string> {
        PgRows rows = db.Query("SELECT data FROM saves WHERE user_id = $1", userId);
        if (rows.Empty()) return std::nullopt;
        return rows.Text(0, 0);
    });
}

SaveOutcome PostgresStorage::StoreSave(const std::string& userId, const std::string& data,
                                       std::int64_t totalPoints, std::int64_t level, std::int64_t now,
                                       const SaveRule& rule) {
    // Under row locks: the stored copy stays locked from the rule's look to the commit, so a save on
    // another node, a sale or an inbox claim waits for it and then judges the new copy. A first save has
    // no row to lock; two first saves meet at the primary key, and the loser runs again and finds the
    // winner's copy. The write goes with the COMMIT, in one round trip.
    SaveOutcome outcome = SaveOutcome::Stored;
    pool_.WriteUnless(
        [&](PgConnection& db) {
            PgRows stored =
                db.Query("SELECT data, updated_at FROM saves WHERE user_id = $1 FOR UPDATE", userId);
            // The rule is asked only when there is a stored copy, and gets its data and
            // updated_at; a first save is accepted without it.
            outcome = stored.Empty() || rule(stored.Text(0, 0), stored.Int(0, 1)) ? SaveOutcome::Stored
                                                                                  : SaveOutcome::Behind;
            if (outcome == SaveOutcome::Behind) return;
            // A plain INSERT on purpose: an upsert would let the loser of two first saves
            // overwrite the winner's copy without asking the rule.
            if (stored.Empty())
                db.Send(
                    "INSERT INTO saves (user_id, data, total_points, level, updated_at) "
                    "VALUES ($1, $2, $3, $4, $5)",
                    userId, data, totalPoints, level, now);
            else
                db.Send(
                    "UPDATE saves SET data = $2, total_points = $3, level = $4, updated_at = $5 "
                    "WHERE user_id = $1",
                    userId, data, totalPoints, level, now);
        },
        [&] { return outcome == SaveOutcome::Stored; }, Isolation::RowLocks);
    return outcome;
}

void PostgresStorage::SubmitStanding(const std::string& userId, int season, const records::RunPayload& s,
                                     std::int64_t now) {
    pool_.Write([&](PgConnection& db) {
        // Must come before the upsert below, which overwrites the old totals that the season's
        // growth is measured from.
        PgRows before = db.Query(
            "SELECT total_points, core_sectors FROM standings WHERE user_id = $1 FOR UPDATE", userId);
        // With 500 points stored, a submission of 650 adds 150 to the season. A player's first
        // submission has nothing to subtract, so its whole total counts.
        std::int64_t oldPoints = before.Empty() ? 0 : before.Int(0, 0);
        std::int64_t oldCores = before.Empty() ? 0 : before.Int(0, 1);
        db.Query(
            "INSERT INTO standings (user_id, name, total_points, points_held, core_sectors, level, holdings, "
            "updated_at) VALUES ($1, $2, $3, $4, $5, $6, $7, $8) ON CONFLICT (user_id) DO UPDATE SET "
            "name = excluded.name, total_points = excluded.total_points, points_held = excluded.points_held, "
            "core_sectors = excluded.core_sectors, level = excluded.level, holdings = excluded.holdings, "
            "updated_at = excluded.updated_at",
            userId, s.name, std::int64_t{s.total_points}, std::int64_t{s.points_held},
            std::int64_t{s.core_sectors}, std::int64_t{s.level}, s.holdings, now);
        // Lifetime figures never shrink, so the growth since the last submission is what this season earned.
        db.Query(
            "INSERT INTO season_standings (season, user_id, name, points, cores, level, updated_at) "
            "VALUES ($1, $2, $3, $4, $5, $6, $7) ON CONFLICT (season, user_id) DO UPDATE SET "
            "name = excluded.name, points = season_standings.points + excluded.points, "
            "cores = season_standings.cores + excluded.cores, level = excluded.level, "
            "updated_at = excluded.updated_at",
            season, userId, s.name, std::max<std::int64_t>(0, s.total_points - oldPoints),
            std::max<std::int64_t>(0, s.core_sectors - oldCores), std::int64_t{s.level}, now);
    });
}

// The bounds mirror the checks elsewhere: SessionLive and UseRefresh need expires_at > now, and
// UseEmailCode refuses at expires_at <= now, so only rows already refused there are removed.
void PostgresStorage::PruneExpired(std::int64_t now) {
    pool_.Write([&](PgConnection& db) {
        db.Query("DELETE FROM sessions WHERE expires_at <= $1", now);
        db.Query("DELETE FROM email_codes WHERE expires_at <= $1", now);
        // clear_at is kept in a finer unit than the other times, so `now` is scaled before the two
        // are compared.
        db.Query("DELETE FROM attempts WHERE clear_at <= $1", now * kMicros);
    });
}

}  // namespace server
