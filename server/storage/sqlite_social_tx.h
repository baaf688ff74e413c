#pragma once
// The social tables seen from one transaction, for the SQLite social storage's own units: one file per
// family of tables (players with their saves, standings and inbox; the season archive; friends and
// invites; the Market).
#include "server/storage/social_storage.h"
#include "server/storage/sqlite_db.h"

namespace server {

class SqliteSocialTx final : public SocialTx {
  public:
    explicit SqliteSocialTx(Database& db) : db_(db) {}

#include "server/storage/social_tx_operations.h"

  private:
    Database& db_;
};

// A statement expected to give at most one row: steps it once.
inline bool StepOnce(Statement& statement) {
    return statement.Step();
}

// Releases a statement that was stepped only part of the way.
inline void Done(Statement& statement) {
    statement.Bind();
}

}  // namespace server
