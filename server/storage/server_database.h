#pragma once
// The server's database, whichever engine holds it: the storage interfaces over it, the threads the
// requests' work runs on, and what several nodes sharing one database must agree on.
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "server/core/work_pool.h"
#include "server/storage/social_storage.h"
#include "server/storage/storage.h"

namespace server {

// Periodic work every node would otherwise repeat (season roll-over, payouts, returned listings,
// pruning): one node at a time does it for all of them.
class SharedWork {
  public:
    virtual ~SharedWork() = default;
    // Runs `work` unless another node is running shared work right now; true when it ran here. When a
    // node dies in the middle, the next node to try takes over.
    virtual bool RunAlone(const std::function<void()>& work) = 0;
};

class ServerDatabase {
  public:
    virtual ~ServerDatabase() = default;
    virtual Storage& Accounts() = 0;
    virtual SocialStorage& Social() = 0;
    // Where work that reads or writes the database runs, off the network threads.
    virtual WorkPool& Work() = 0;
    virtual SharedWork& Shared() = 0;
    // Every node signs tokens with the same keys. Returns the problem when the database was first used
    // with keys of another fingerprint, or empty.
    virtual std::string CheckKeys(const std::string& fingerprint) = 0;
    // Whether the database answers now, within a request's time; for the health check.
    virtual bool Reachable() = 0;
};

struct DatabaseSettings {
    std::string url;  // postgresql://...; empty for the SQLite file
    std::filesystem::path sqliteFile;
    int workers = 4;
    int connections = 16;  // connections of this node to a shared database
    std::string node;      // this node's name, shown by the database for its connections
    // How long a request's work may wait on a shared database before it is answered that the
    // database cannot be reached.
    std::chrono::milliseconds timeout{5000};
};

// Opens (or creates) the database and brings its tables up to date; throws when it cannot.
std::unique_ptr<ServerDatabase> OpenDatabase(const DatabaseSettings& settings);

}  // namespace server
