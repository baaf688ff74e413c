/*
 * Runs social work inside the pool's transactions, giving each run its own PostgresSocialTx.
 */
#include "server/storage/postgres_social_storage.h"

#include "server/storage/postgres_social_tx.h"

namespace server {

PostgresSocialStorage::PostgresSocialStorage(PostgresPool& pool) : pool_(pool) {}

std::optional<ApiError> PostgresSocialStorage::Write(const Work& work) {
    std::optional<ApiError> error;
    pool_.WriteUnless(
        [&](PgConnection& db) {
            PostgresSocialTx view(db, true);
            // Set again on each run, so the commit test below judges the latest run and not one
            // that was tried before.
            error = work(view);
        },
        [&] { return !error; }, Isolation::RowLocks);
    return error;
}

void PostgresSocialStorage::Read(const std::function<void(SocialTx& tx)>& work) {
    pool_.Read([&](PgConnection& db) {
        PostgresSocialTx view(db, false);
        work(view);
    });
}

}  // namespace server
