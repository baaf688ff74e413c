/*
 * Links players through invite codes and pays the rewards that follow. Adding a code writes the
 * friendship and, for a player in their first week, an invite row that is either paid at once or
 * left pending. A later submitted run finds the pending row and pays it once the level is reached.
 * The checks and the changes they allow share one storage write, so they are decided on the same
 * data, and a refusal comes back from that write as an ApiError.
 */
#include "server/social/friends.h"

#include "engine/text.h"
#include "server/core/crypto.h"

namespace server {
namespace {

// Upper-case letters and digits without the look-alikes 0/O and 1/I; 32 symbols, so a random byte's low
// five bits pick one without bias.
constexpr std::string_view kCodeSymbols = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";

std::string NewCode() {
    std::string bytes = RandomBytes(Friends::CodeLength);
    std::string code;
    // Byte 200 gives 200 & 31 = 8, the symbol J.
    for (unsigned char b : bytes) code += kCodeSymbols[b & 31];
    return code;
}

bool LooksLikeCode(const std::string& code) {
    if (code.size() != Friends::CodeLength) return false;
    for (char c : code)
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
    return true;
}

}  // namespace

std::string Friends::EnsureCode(SocialTx& tx, const std::string& userId) {
    if (auto code = tx.InviteCode(userId)) return *code;
    // A code the storage refuses is replaced by a fresh random one; the loop ends when one has
    // been stored.
    for (;;) {
        std::string code = NewCode();
        if (tx.SetInviteCode(userId, code)) return code;
    }
}

Result<records::FriendInfo> Friends::Info(const Caller& caller) {
    records::FriendInfo info{"", rules_.maxFriends, 0, MaxInviteRewards, InviteReward, WelcomeReward, {}};
    std::vector<CommanderRow> friends;
    // A write although it mostly reads, because EnsureCode may have to store the player's first
    // code.
    storage_.Write([&](SocialTx& tx) -> std::optional<ApiError> {
        info.code = EnsureCode(tx, caller.userId);
        info.rewards = tx.InviteRewards(caller.userId, false);
        friends = tx.Friends(caller.userId);
        return std::nullopt;
    });
    std::int64_t now = Now();
    for (const CommanderRow& f : friends)
        info.friends.push_back({f.id, f.name, presence_.IsOnline(f.id, now)});
    return info;
}

Result<records::FriendAdded> Friends::Add(const Caller& caller, const records::CodeRequest& request) {
    // Codes are stored in upper case, so " ab2cd3 " typed by hand is looked up as "AB2CD3".
    std::string code = engine::ToUpperInvariant(engine::Trim(request.code));
    if (!LooksLikeCode(code)) return Invalid("Invite codes have 6 letters and numbers");
    std::int64_t now = Now();
    records::FriendAdded added;
    auto error = storage_.Write([&](SocialTx& tx) -> std::optional<ApiError> {
        added = {};  // a write may run again
        auto ownerId = tx.InviteCodeOwner(code);
        auto owner = ownerId ? tx.Commander(*ownerId) : std::nullopt;
        auto me = tx.Commander(caller.userId);
        // Covers an unknown code, a code whose owner has no commander, and a caller without one;
        // both pointers can be used below.
        if (!owner || !me) return ApiError{Code::NotFound, "No commander has the invite code " + code};
        if (owner->id == me->id) return Invalid("That is your own code. Send it to your friends instead");
        if (tx.AreFriends(me->id, owner->id))
            return ApiError{Code::AlreadyExists, owner->name + " is already your friend"};
        if (static_cast<int>(tx.Friends(me->id).size()) >= rules_.maxFriends)
            return ApiError{Code::ResourceExhausted, "Your friends list is full"};
        // The owner's list is held to the same limit as the caller's, so a popular code stops
        // working once its owner is full.
        if (static_cast<int>(tx.Friends(owner->id).size()) >= rules_.maxFriends)
            return ApiError{Code::ResourceExhausted, owner->name + "'s friends list is full"};
        tx.AddFriendship(me->id, owner->id, now);
        added.name = owner->name;
        // The week is 604,800 seconds, and an account exactly that old no longer counts as new.
        bool newPlayer = now - me->createdAt < FirstWeek;
        // Failing one of these conditions costs the bonus, not the friendship, which is already
        // written above.
        if (newPlayer && !tx.InviteOf(me->id) && tx.InviteRewards(owner->id, true) < MaxInviteRewards) {
            InviteRow invite{me->id, owner->id, InviteStatus::Pending};
            if (tx.ReachedLevel(me->id, RewardLevel)) {
                PayInvite(tx, invite, now);
                added.bonus = "paid";
            } else {
                tx.PutInvite(invite, now);
                added.bonus = "pending";
            }
        }
        return std::nullopt;
    });
    if (error) return *error;
    return added;
}

Result<bool> Friends::Remove(const Caller& caller, const records::IdRequest& request) {
    auto error = storage_.Write([&](SocialTx& tx) -> std::optional<ApiError> {
        if (!tx.RemoveFriendship(caller.userId, request.id))
            return ApiError{Code::NotFound, "That commander is not on your friends list"};
        return std::nullopt;
    });
    if (error) return *error;
    return true;
}

void Friends::RunSubmitted(const std::string& userId) {
    bool pending = false;
    // A read first, so that a run by a player without a pending invite costs no write.
    storage_.Read([&](SocialTx& tx) {
        auto invite = tx.InviteOf(userId);
        pending = invite && invite->status == InviteStatus::Pending;
    });
    if (!pending) return;
    std::int64_t now = Now();
    storage_.Write([&](SocialTx& tx) -> std::optional<ApiError> {
        // Looked up again inside the write: the invite may have been paid since the read, and
        // paying on the old answer would reward it twice.
        auto invite = tx.InviteOf(userId);
        if (invite && invite->status == InviteStatus::Pending && tx.ReachedLevel(userId, RewardLevel))
            PayInvite(tx, *invite, now);
        return std::nullopt;
    });
}

// Does not look at the invite's status, so the caller must have ruled out an earlier payment.
// Marking the row Paid in the same transaction as the two inbox entries is what keeps RunSubmitted
// from paying it again.
void Friends::PayInvite(SocialTx& tx, const InviteRow& invite, std::int64_t now) {
    auto inviter = tx.Commander(invite.inviterId);
    auto invitee = tx.Commander(invite.inviteeId);
    std::string inviterName = inviter ? inviter->name : "a friend";
    std::string inviteeName = invitee ? invitee->name : "A friend";
    tx.AddInbox(invite.inviterId, InviteReward, "", 0, "Invite reward: " + inviteeName + " reached level " + std::to_string(RewardLevel),
                now);
    tx.AddInbox(invite.inviteeId, WelcomeReward, "", 0, "Welcome bonus for joining " + inviterName, now);
    tx.PutInvite({invite.inviteeId, invite.inviterId, InviteStatus::Paid}, now);
}

}  // namespace server
