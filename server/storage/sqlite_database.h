#pragma once
// The server's one SQLite file: its connections (one writer fed in arrival order, a pool of readers),
// its tables brought up to date on opening, both storage interfaces over it, and the small pool of
// threads the requests' work runs on, so that no network thread ever waits for the file.
#include <filesystem>

#include "server/core/work_pool.h"
#include "server/storage/social_storage.h"
#include "server/storage/sqlite_connections.h"
#include "server/storage/sqlite_social_storage.h"
#include "server/storage/sqlite_storage.h"
#include "server/storage/storage.h"

namespace server {

class SqliteDatabase {
  public:
    // Opens (or creates) the file and runs the schema steps it has not had; throws when it cannot.
    SqliteDatabase(const std::filesystem::path& file, int workers);

    Storage& Accounts() { return accounts_; }
    SocialStorage& Social() { return social_; }
    // Where work that reads or writes the file runs, off the network threads.
    WorkPool& Work() { return work_; }

  private:
    SqliteConnections connections_;
    SqliteStorage accounts_;
    SqliteSocialStorage social_;
    // Last, so it is stopped first: jobs still running finish while the storage is there.
    WorkPool work_;
};

}  // namespace server
