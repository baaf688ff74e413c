// Friends, invite codes and invite rewards.
#include "server/storage/postgres_social_tx.h"

namespace server {

// Empty when the user has no code yet; user_id is the primary key, so there is one row at most.
std::optional<std::string> PostgresSocialTx::InviteCode(const std::string& userId) {
    PgRows q = db_.Query("SELECT code FROM invite_codes WHERE user_id = $1", userId);
    if (q.Empty()) return std::nullopt;
    return q.Text(0, 0);
}

// Returns false when the code is taken, even by the same user. The user must not have a code yet:
// user_id is the primary key and the insert has no conflict clause, so a second code would throw.
// Should two transactions both find a code free, its UNIQUE constraint stops the later insert.
bool PostgresSocialTx::SetInviteCode(const std::string& userId, const std::string& code) {
    if (InviteCodeOwner(code)) return false;
    db_.Query("INSERT INTO invite_codes (user_id, code) VALUES ($1, $2)", userId, code);
    return true;
}

std::optional<std::string> PostgresSocialTx::InviteCodeOwner(const std::string& code) {
    PgRows q = db_.Query("SELECT user_id FROM invite_codes WHERE code = $1", code);
    if (q.Empty()) return std::nullopt;
    return q.Text(0, 0);
}

std::vector<CommanderRow> PostgresSocialTx::Friends(const std::string& userId) {
    // In a write this holds the user's row, so two writers that read the same list before changing
    // it go one after the other.
    LockPlayer(userId);
    PgRows q = db_.Query(
        "SELECT u.id, u.display_name, u.created_at FROM friends f JOIN users u ON u.id = f.friend_id "
        "WHERE f.user_id = $1 ORDER BY f.created_at, u.display_name",
        userId);
    std::vector<CommanderRow> rows;
    for (int r = 0; r < q.Count(); ++r) rows.push_back({q.Text(r, 0), q.Text(r, 1), q.Int(r, 2)});
    return rows;
}

// One direction is enough to ask for, because AddFriendship stores both and RemoveFriendship
// deletes both.
bool PostgresSocialTx::AreFriends(const std::string& a, const std::string& b) {
    return !db_.Query("SELECT 1 FROM friends WHERE user_id = $1 AND friend_id = $2", a, b).Empty();
}

// A friendship is two rows, one from each side, so that Friends can look it up by user_id alone. A
// row that already exists is left as it is and keeps its first created_at.
void PostgresSocialTx::AddFriendship(const std::string& a, const std::string& b, std::int64_t now) {
    for (const auto& [from, to] : {std::pair(&a, &b), std::pair(&b, &a)})
        db_.Query(
            "INSERT INTO friends (user_id, friend_id, created_at) VALUES ($1, $2, $3) ON CONFLICT DO NOTHING",
            *from, *to, now);
}

// Deletes both directions in one statement, and returns false when neither was there.
bool PostgresSocialTx::RemoveFriendship(const std::string& a, const std::string& b) {
    return db_.Query(
                  "DELETE FROM friends WHERE (user_id = $1 AND friend_id = $2) OR (user_id = $2 AND "
                  "friend_id = $1)",
                  a, b)
               .Affected() > 0;
}

// In a write the row stays locked until the transaction ends, so a rival cannot act on a Pending
// status that is just being changed to Paid.
std::optional<InviteRow> PostgresSocialTx::InviteOf(const std::string& inviteeId) {
    PgRows q =
        writing_
            ? db_.Query(
                  "SELECT invitee_id, inviter_id, status FROM invite_rewards WHERE invitee_id = $1 "
                  "FOR UPDATE",
                  inviteeId)
            : db_.Query("SELECT invitee_id, inviter_id, status FROM invite_rewards WHERE invitee_id = $1",
                        inviteeId);
    if (q.Empty()) return std::nullopt;
    return InviteRow{q.Text(0, 0), q.Text(0, 1),
                     q.Int(0, 2) == 1 ? InviteStatus::Paid : InviteStatus::Pending};
}

int PostgresSocialTx::InviteRewards(const std::string& inviterId, bool withPending) {
    // Pending is stored as 0 and paid as 1, so the lower bound picks the set: of statuses 0, 1 and
    // 1, a bound of 0 counts three and a bound of 1 counts two.
    return static_cast<int>(
        db_.Query("SELECT count(*) FROM invite_rewards WHERE inviter_id = $1 AND status >= $2", inviterId,
                  withPending ? 0 : 1)
            .Int(0, 0));
}

// For an invitee already on record only the status changes; the first inviter and created_at stay.
void PostgresSocialTx::PutInvite(const InviteRow& invite, std::int64_t now) {
    db_.Query(
        "INSERT INTO invite_rewards (invitee_id, inviter_id, status, created_at) VALUES ($1, $2, $3, $4) "
        "ON CONFLICT (invitee_id) DO UPDATE SET status = excluded.status",
        invite.inviteeId, invite.inviterId, invite.status == InviteStatus::Paid ? 1 : 0, now);
}

}  // namespace server
