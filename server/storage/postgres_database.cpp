/*
 * Opens a node's database and keeps one connection outside the pool, on which the schema steps run
 * first and the key check and shared periodic work then take turns under a mutex.
 */
#include "server/storage/postgres_database.h"

#include "server/storage/postgres_schema.h"

namespace server {

PostgresDatabase::PostgresDatabase(const std::string& url, int connections, int workers)
    : pool_(url, connections), sharedConnection_(url), accounts_(pool_), social_(pool_), work_(workers) {
    MigratePostgresSchema(sharedConnection_);
}

std::string PostgresDatabase::CheckKeys(const std::string& fingerprint) {
    std::lock_guard guard(sharedLock_);
    return AdoptKeyFingerprint(sharedConnection_, fingerprint);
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
