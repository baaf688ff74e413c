#pragma once
#include "server/storage/sqlite_connections.h"
#include "server/storage/storage.h"

namespace server {

// The accounts, sessions, codes, saves and standings in the server's SQLite file. Each operation is
// one read on a pooled reader or one write in the writer's queue.
class SqliteStorage final : public Storage {
  public:
    explicit SqliteStorage(SqliteConnections& connections);

#include "server/storage/storage_operations.h"

  private:
    SqliteConnections& connections_;
};

}  // namespace server
