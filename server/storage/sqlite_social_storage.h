#pragma once
#include "server/storage/social_storage.h"
#include "server/storage/sqlite_connections.h"

namespace server {

// The social tables in the server's SQLite file, next to the accounts. A Write is one write in the
// writer's queue (so concurrent trades happen one after the other instead of racing); a Read runs on a
// pooled reader.
class SqliteSocialStorage final : public SocialStorage {
  public:
    explicit SqliteSocialStorage(SqliteConnections& connections);

    std::optional<ApiError> Write(const Work& work) override;
    void Read(const std::function<void(SocialTx& tx)>& work) override;

  private:
    SqliteConnections& connections_;
};

}  // namespace server
