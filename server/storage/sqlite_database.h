#pragma once
// The server's one SQLite file: its connections (one writer fed in arrival order, a pool of readers),
// its tables brought up to date on opening, both storage interfaces over it, and the small pool of
// threads the requests' work runs on, so that no network thread ever waits for the file. One file
// serves one node, so shared work simply runs and any keys are the node's own.
#include <filesystem>

#include "server/storage/server_database.h"
#include "server/storage/sqlite_connections.h"
#include "server/storage/sqlite_social_storage.h"
#include "server/storage/sqlite_storage.h"

namespace server {

class SqliteDatabase final : public ServerDatabase, private SharedWork {
  public:
    // Opens (or creates) the file and runs the schema steps it has not had; throws when it cannot.
    SqliteDatabase(const std::filesystem::path& file, int workers);

    Storage& Accounts() override { return accounts_; }
    SocialStorage& Social() override { return social_; }
    WorkPool& Work() override { return work_; }
    SharedWork& Shared() override { return *this; }
    std::string CheckKeys(const std::string&) override { return ""; }
    // The file is on this machine: a full disk refuses writes, but the node still serves reads.
    bool Reachable() override { return true; }

  private:
    bool RunAlone(const std::function<void()>& work) override {
        work();
        return true;
    }

    SqliteConnections connections_;
    SqliteStorage accounts_;
    SqliteSocialStorage social_;
    // Last, so it is stopped first: jobs still running finish while the storage is there.
    WorkPool work_;
};

}  // namespace server
