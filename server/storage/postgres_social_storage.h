#pragma once
#include "server/storage/postgres_pool.h"
#include "server/storage/social_storage.h"

namespace server {

// The social tables in the shared PostgreSQL database. A Write is one serializable transaction, run
// again when it lost a race with a transaction of this or another node; a Read sees one snapshot.
class PostgresSocialStorage final : public SocialStorage {
  public:
    explicit PostgresSocialStorage(PostgresPool& pool);

    std::optional<ApiError> Write(const Work& work) override;
    void Read(const std::function<void(SocialTx& tx)>& work) override;

  private:
    PostgresPool& pool_;
};

}  // namespace server
