#include "server/storage/postgres_database.h"

#include "server/storage/postgres_schema.h"
#include "server/storage/storage_failure.h"

namespace server {

namespace {

// The schema steps and the shared periodic work run on a connection of their own, off the requests'
// path: they may take as long as PostgreSQL's own statement limit, and a little more.
constexpr std::chrono::seconds kSharedWorkTimeout{60};

}  // namespace

PostgresDatabase::PostgresDatabase(const std::string& url, int connections, int workers,
                                   std::chrono::milliseconds timeout)
    : pool_(url, connections, timeout),
      sharedConnection_(url, kSharedWorkTimeout),
      accounts_(pool_),
      social_(pool_),
      work_(workers) {
    MigratePostgresSchema(sharedConnection_);
}

std::string PostgresDatabase::CheckKeys(const std::string& fingerprint) {
    std::lock_guard guard(sharedLock_);
    return AdoptKeyFingerprint(sharedConnection_, fingerprint);
}

bool PostgresDatabase::Reachable() {
    try {
        pool_.Once([](PgConnection& db) { db.Query("SELECT 1"); });
        return true;
    } catch (const StorageUnavailable&) {
        return false;
    }
}

bool PostgresDatabase::RunAlone(const std::function<void()>& work) {
    // PostgreSQL grants a session an advisory lock it already holds, so this mutex is what keeps
    // two threads of one node from both doing the work.
    std::lock_guard guard(sharedLock_);
    if (!sharedConnection_.Healthy()) sharedConnection_.Reconnect();
    if (sharedConnection_.Query("SELECT pg_try_advisory_lock($1)::int", kSharedWorkLock).Int(0, 0) != 1)
        return false;
    try {
        work();
    } catch (...) {
        // The session outlives the exception, so without this unlock other nodes would stay shut
        // out while it lasts.
        sharedConnection_.Query("SELECT pg_advisory_unlock($1)", kSharedWorkLock);
        throw;
    }
    sharedConnection_.Query("SELECT pg_advisory_unlock($1)", kSharedWorkLock);
    return true;
}

}  // namespace server
