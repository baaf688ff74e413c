// Friends, invite codes and invite rewards.
#include "server/storage/sqlite_social_tx.h"

namespace server {

// The user id is the table's primary key, so there is at most one row; nullopt means no code has
// been set.
std::optional<std::string> SqliteSocialTx::InviteCode(const std::string& userId) {
    Statement& q = db_.Prepare("SELECT code FROM invite_codes WHERE user_id = ?").Bind(userId);
    if (!StepOnce(q)) return std::nullopt;
    std::string code = q.Text(0);
    Done(q);
    return code;
}

// Returns false when anyone holds the code, this user included. The user must not have another
// code yet: the insert would break the primary key and throw.
bool SqliteSocialTx::SetInviteCode(const std::string& userId, const std::string& code) {
    if (InviteCodeOwner(code)) return false;
    db_.Prepare("INSERT INTO invite_codes (user_id, code) VALUES (?, ?)").Bind(userId, code).Run();
    return true;
}

std::optional<std::string> SqliteSocialTx::InviteCodeOwner(const std::string& code) {
    Statement& q = db_.Prepare("SELECT user_id FROM invite_codes WHERE code = ?").Bind(code);
    if (!StepOnce(q)) return std::nullopt;
    std::string owner = q.Text(0);
    Done(q);
    return owner;
}

// Each friendship is stored in both directions, so matching user_id alone finds them all. Oldest
// friendships come first, with names breaking ties.
std::vector<CommanderRow> SqliteSocialTx::Friends(const std::string& userId) {
    Statement& q = db_.Prepare(
                          "SELECT u.id, u.display_name, u.created_at FROM friends f JOIN users u ON u.id = "
                          "f.friend_id WHERE f.user_id = ? ORDER BY f.created_at, u.display_name")
                       .Bind(userId);
    std::vector<CommanderRow> rows;
    while (q.Step()) rows.push_back({q.Text(0), q.Text(1), q.Int(2)});
    return rows;
}

// Looking one way is enough because friendships are added and removed as a pair of rows.
bool SqliteSocialTx::AreFriends(const std::string& a, const std::string& b) {
    Statement& q = db_.Prepare("SELECT 1 FROM friends WHERE user_id = ? AND friend_id = ?").Bind(a, b);
    bool found = StepOnce(q);
    Done(q);
    return found;
}

// Both ids must be existing users, or the foreign key makes the insert throw. Adding a pair at 100
// and again at 200 keeps the rows from 100, since OR IGNORE skips a pair already there.
void SqliteSocialTx::AddFriendship(const std::string& a, const std::string& b, std::int64_t now) {
    Statement& insert =
        db_.Prepare("INSERT OR IGNORE INTO friends (user_id, friend_id, created_at) VALUES (?, ?, ?)");
    insert.Bind(a, b, now).Run();
    insert.Bind(b, a, now).Run();
}

bool SqliteSocialTx::RemoveFriendship(const std::string& a, const std::string& b) {
    db_.Prepare(
           "DELETE FROM friends WHERE (user_id = ?1 AND friend_id = ?2) OR (user_id = ?2 AND "
           "friend_id = ?1)")
        .Bind(a, b)
        .Run();
    // Counts the rows of the DELETE just run, so no other write may come between: 2 for a stored
    // pair, 0 when they were not friends.
    return db_.Changes() > 0;
}

std::optional<InviteRow> SqliteSocialTx::InviteOf(const std::string& inviteeId) {
    Statement& q =
        db_.Prepare("SELECT invitee_id, inviter_id, status FROM invite_rewards WHERE invitee_id = ?")
            .Bind(inviteeId);
    if (!StepOnce(q)) return std::nullopt;
    // Only 1 reads as Paid; any other stored number reads as Pending.
    InviteRow row{q.Text(0), q.Text(1), q.Int(2) == 1 ? InviteStatus::Paid : InviteStatus::Pending};
    Done(q);
    return row;
}

// Pending is stored as 0 and paid as 1, so the lower bound picks what counts. With two pending and
// one paid, the result is 3 with withPending and 1 without.
int SqliteSocialTx::InviteRewards(const std::string& inviterId, bool withPending) {
    Statement& q = db_.Prepare("SELECT count(*) FROM invite_rewards WHERE inviter_id = ? AND status >= ?")
                       .Bind(inviterId, withPending ? 0 : 1);
    StepOnce(q);
    int count = static_cast<int>(q.Int(0));
    Done(q);
    return count;
}

// On a repeat for the same invitee only the status changes. A pending invite from 100 that is put
// again as paid at 200 keeps its first inviter and its created_at of 100.
void SqliteSocialTx::PutInvite(const InviteRow& invite, std::int64_t now) {
    db_.Prepare(
           "INSERT INTO invite_rewards (invitee_id, inviter_id, status, created_at) VALUES (?, ?, ?, ?) "
           "ON CONFLICT (invitee_id) DO UPDATE SET status = excluded.status")
        .Bind(invite.inviteeId, invite.inviterId, invite.status == InviteStatus::Paid ? 1 : 0, now)
        .Run();
}

}  // namespace server
