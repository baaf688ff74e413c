#pragma once
// The social tables seen from one PostgreSQL transaction, for the PostgreSQL social storage's own units:
// one file per family of tables, as for SQLite. In a write, the rows a server function reads before it
// changes them (a listing, a save, a setting, an inbox record) are locked, and a player's row before
// what is counted per player (listings, friends), so a rival transaction on another node waits for it
// and then reads the rows afresh instead of working from a copy about to change.
#include "server/storage/postgres_connection.h"
#include "server/storage/social_storage.h"

namespace server {

class PostgresSocialTx final : public SocialTx {
  public:
    PostgresSocialTx(PgConnection& db, bool writing) : db_(db), writing_(writing) {}

#include "server/storage/social_tx_operations.h"

  private:
    // In a write, locks the player's row, so counts of what the player owns stay true until the end.
    void LockPlayer(const std::string& userId);

    PgConnection& db_;
    const bool writing_;
};

}  // namespace server
