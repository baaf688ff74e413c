#pragma once
#include "server/storage/postgres_pool.h"
#include "server/storage/storage.h"

namespace server {

// The accounts, sessions, codes, saves and standings in the shared PostgreSQL database. Each operation
// is one statement or one serializable transaction.
class PostgresStorage final : public Storage {
  public:
    explicit PostgresStorage(PostgresPool& pool);

#include "server/storage/storage_operations.h"

  private:
    PostgresPool& pool_;
};

}  // namespace server
