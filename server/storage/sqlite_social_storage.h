#pragma once
#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>

#include "server/storage/social_storage.h"
#include "server/storage/sqlite_db.h"

namespace server {

// The social tables in the server's SQLite file, next to the accounts. Writes go through one connection
// behind a lock (so concurrent trades queue instead of racing); reads use a pool of connections.
class SqliteSocialStorage final : public SocialStorage {
  public:
    // The accounts' tables must exist already: the social ones refer to them.
    explicit SqliteSocialStorage(const std::filesystem::path& file);
    ~SqliteSocialStorage() override;

    std::optional<ApiError> Write(const Work& work) override;
    void Read(const std::function<void(SocialTx& tx)>& work) override;

  private:
    void Migrate();
    std::unique_ptr<Database> Borrow();
    void Return(std::unique_ptr<Database> db);

    std::filesystem::path file_;
    std::mutex writeLock_;
    Database writer_;
    std::mutex poolLock_;
    std::vector<std::unique_ptr<Database>> readers_;
};

}  // namespace server
