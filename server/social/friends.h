#pragma once
#include "engine/clock.h"
#include "records/social_records.h"
#include "server/core/api_error.h"
#include "server/core/caller.h"
#include "server/core/presence.h"
#include "server/storage/social_storage.h"

namespace server {

struct FriendRules {
    int maxFriends = 100;
};

// Friends by invite code, and the invite rewards: a new player (in their first week) who adds a code
// earns the code's owner InviteReward points and themselves WelcomeReward points, paid into both inboxes
// once the new player has reached campaign level RewardLevel (won two battles), so accounts made only
// to add a code earn nothing. Each player is rewarded for one invite only, and an inviter for at most
// MaxInviteRewards.
class Friends {
  public:
    static constexpr int InviteReward = 200;
    static constexpr int WelcomeReward = 100;
    static constexpr int MaxInviteRewards = 20;
    static constexpr int RewardLevel = 3;
    static constexpr std::int64_t FirstWeek = 7 * 86400;
    static constexpr int CodeLength = 6;

    Friends(SocialStorage& storage, Presence& presence, FriendRules rules, const engine::Clock& clock)
        : storage_(storage), presence_(presence), rules_(rules), clock_(clock) {}

    Result<records::FriendInfo> Info(const Caller& caller);
    Result<records::FriendAdded> Add(const Caller& caller, const records::CodeRequest& request);
    Result<bool> Remove(const Caller& caller, const records::IdRequest& request);
    // After a submitted run: pays a pending invite reward once the new player has reached RewardLevel.
    void RunSubmitted(const std::string& userId);

  private:
    std::string EnsureCode(SocialTx& tx, const std::string& userId);
    void PayInvite(SocialTx& tx, const InviteRow& invite, std::int64_t now);
    std::int64_t Now() const { return engine::UnixSeconds(clock_.Now()); }

    SocialStorage& storage_;
    Presence& presence_;
    FriendRules rules_;
    const engine::Clock& clock_;
};

}  // namespace server
