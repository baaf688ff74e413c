#pragma once
#include "records/market_records.h"
#include "server/core/api_error.h"
#include "server/core/caller.h"
#include "server/storage/social_storage.h"

namespace server {

// What the server owes a player (sales, returned items, bonuses), handed out exactly once: the items are
// marked claimed and put on the player's stored save in the same transaction.
class Inbox {
  public:
    // Items handed out by one claim at most (whole records); the rest wait for the next claim.
    static constexpr std::int64_t ClaimBatch = 10000;

    explicit Inbox(SocialStorage& storage) : storage_(storage) {}
    Result<records::InboxResult> Claim(const Caller& caller);

  private:
    SocialStorage& storage_;
};

}  // namespace server
