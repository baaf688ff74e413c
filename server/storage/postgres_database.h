#pragma once
// A node's view of the PostgreSQL database that several nodes share: its pool of connections, the
// tables brought up to date on opening, both storage interfaces over it, the threads the requests'
// work runs on, and an advisory lock that lets one node at a time do the shared periodic work.
#include <cstdint>
#include <mutex>
#include <string>

#include "server/storage/postgres_pool.h"
#include "server/storage/postgres_social_storage.h"
#include "server/storage/postgres_storage.h"
#include "server/storage/server_database.h"

namespace server {

// The advisory lock number the nodes' shared periodic work takes turns on.
constexpr std::int64_t kSharedWorkLock = 7350002;

class PostgresDatabase final : public ServerDatabase, private SharedWork {
  public:
    // Connects, runs the schema steps the database has not had; throws when it cannot. A request's
    // work on the database is answered within `timeout` (StorageUnavailable when it cannot be).
    PostgresDatabase(const std::string& url, int connections, int workers, std::chrono::milliseconds timeout);

    Storage& Accounts() override { return accounts_; }
    SocialStorage& Social() override { return social_; }
    WorkPool& Work() override { return work_; }
    SharedWork& Shared() override { return *this; }
    std::string CheckKeys(const std::string& fingerprint) override;
    bool Reachable() override;

  private:
    bool RunAlone(const std::function<void()>& work) override;

    PostgresPool pool_;
    // Holds the shared work's advisory lock while this node does the work; the lock goes with the
    // connection when the node dies.
    std::mutex sharedLock_;
    PgConnection sharedConnection_;
    PostgresStorage accounts_;
    PostgresSocialStorage social_;
    // Last, so it is stopped first: jobs still running finish while the storage is there.
    WorkPool work_;
};

}  // namespace server
