#pragma once
#include "server/storage/postgres_pool.h"
#include "server/storage/social_storage.h"

namespace server {

// The social tables in the shared PostgreSQL database. A Write is one transaction under row locks: the
// Market's pool and a listing's last item are rows many players write at once, which a serializable
// transaction would make all but one of them run again. A Read sees one snapshot.
class PostgresSocialStorage final : public SocialStorage {
  public:
    explicit PostgresSocialStorage(PostgresPool& pool);

    std::optional<ApiError> Write(const Work& work) override;
    void Read(const std::function<void(SocialTx& tx)>& work) override;

  private:
    PostgresPool& pool_;
};

}  // namespace server
