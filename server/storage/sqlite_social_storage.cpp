/*
 * Runs the caller's work on a SqliteSocialTx over a connection from SqliteConnections, inside a
 * transaction for writes and without one for reads.
 */
#include "server/storage/sqlite_social_storage.h"

#include "server/storage/sqlite_social_tx.h"

namespace server {

SqliteSocialStorage::SqliteSocialStorage(SqliteConnections& connections) : connections_(connections) {}

std::optional<ApiError> SqliteSocialStorage::Write(const Work& work) {
    return connections_.Write([&](Database& db) {
        Transaction tx(db);
        SqliteSocialTx view(db);
        std::optional<ApiError> error = work(view);
        // An error returned by work skips the commit, so none of its changes are kept.
        if (!error) tx.Commit();
        return error;
    });
}

void SqliteSocialStorage::Read(const std::function<void(SocialTx& tx)>& work) {
    connections_.Read([&](Database& db) {
        SqliteSocialTx view(db);
        work(view);
    });
}

}  // namespace server
