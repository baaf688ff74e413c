#pragma once
// What the server keeps, behind one small interface so another database can stand in for SQLite.
// Every operation is one transaction.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace records {
struct RunPayload;
}

namespace server {

// The kinds of identity an account can be found by.
enum class IdKind { Device, Custom, Google };

struct Account {
    std::string id;
    std::string username;
    std::string display_name;
    std::string email;
    std::string google_id;
    std::string custom_id;
    std::int64_t created_at = 0;
};

// A pending e-mail code: only its keyed hash is kept.
struct EmailCode {
    std::string address;
    std::string code_hash;
    std::int64_t sent_at = 0;
    std::int64_t expires_at = 0;
};

// A refresh token presented for a new session token. Each use replaces the session's refresh token;
// the one replaced is still taken for `grace` seconds (a reply lost on the way, two calls at once).
struct RefreshUse {
    std::string sessionId;
    std::string userId;
    std::string presentedId;  // the rid of the token presented
    std::string freshId;      // the rid of the token that replaces it
    std::int64_t now = 0;
    std::int64_t grace = 0;
    std::int64_t expiresAt = 0;  // of the session, once the fresh token is issued
};

// What the check of a live session reads besides its being live.
struct LiveSession {
    int unclaimedInbox = 0;
};

// How often something may happen for one key (a client address, an e-mail address, everyone):
// `count` times within `seconds`, all at once if need be, and each one comes back after
// seconds / count.
struct AttemptLimit {
    std::string key;
    std::int64_t count = 1;
    std::int64_t seconds = 1;
};

enum class CodeCheck { Accepted, Wrong, TooManyTries, Expired, Missing };
enum class LinkOutcome { Linked, TakenByAnother, NoAccount };
enum class NameOutcome { Saved, Taken, NoAccount };
enum class SaveOutcome { Stored, Behind };

class Storage {
  public:
    virtual ~Storage() = default;

    virtual std::optional<Account> FindAccount(IdKind kind, const std::string& id) = 0;
    virtual std::optional<Account> GetAccount(const std::string& userId) = 0;
    // Creates `fresh` with the identity unless an account already holds it; `created` tells which.
    virtual Account FindOrCreateAccount(IdKind kind, const std::string& id, const Account& fresh,
                                        bool& created) = 0;
    virtual LinkOutcome LinkGoogle(const std::string& userId, const std::string& googleId,
                                   const std::string& email) = 0;
    // Stores the device facts and, when `name` is not empty, the display name (unique regardless of case).
    virtual NameOutcome SaveProfile(const std::string& userId, const std::string& name,
                                    const std::string& profileJson, std::int64_t now) = 0;
    // Removes the account and everything it owns; false when there was none.
    virtual bool DeleteAccount(const std::string& userId) = 0;

    // A session whose first refresh token carries `refreshId`.
    virtual void AddSession(const std::string& sessionId, const std::string& userId,
                            const std::string& refreshId, std::int64_t expiresAt) = 0;
    // One transaction: the session's current refresh id is replaced by `freshId` (answered), the one it
    // replaced within the grace is answered with the current id and changes nothing, and any other id,
    // an older one or one replaced longer ago, is a stolen copy at work: the session is ended (its
    // session tokens with it) and nullopt answered, as for a session that has ended or expired.
    virtual std::optional<std::string> UseRefresh(const RefreshUse& use) = 0;
    // Whether the session is live; when it is, also how many inbox records wait unclaimed for its player.
    // Every call checks its session, and season_info, the call every client makes most, answers with the
    // inbox figure: one look at the database serves both.
    virtual std::optional<LiveSession> SessionLive(const std::string& sessionId, const std::string& userId,
                                                   std::int64_t now) = 0;
    virtual void RemoveSession(const std::string& sessionId) = 0;

    // Replaces the address's code unless the last one went out less than `minInterval` seconds ago.
    virtual bool IssueEmailCode(const EmailCode& code, std::int64_t minInterval) = 0;
    // Withdraws a code that could not be delivered.
    virtual void DropEmailCode(const std::string& address) = 0;
    // Checks a code's hash; a wrong try is counted and the `maxTries`th one removes the code, as does
    // success.
    virtual CodeCheck UseEmailCode(const std::string& address, const std::string& codeHash, std::int64_t now,
                                   int maxTries) = 0;

    // Counts one attempt against every limit, all or none: false, and nothing counted, when one of them
    // is used up. The counts are kept with the data, so they hold across restarts and across servers
    // that share it.
    virtual bool CountAttempt(const std::vector<AttemptLimit>& limits, std::int64_t now) = 0;
    // Whether `limit` would take one more attempt now; counts nothing.
    virtual bool AttemptLeft(const AttemptLimit& limit, std::int64_t now) = 0;

    virtual std::optional<std::string> LoadSave(const std::string& userId) = 0;
    // Whether an upload may replace the stored copy whose text is given, uploaded at `storedAt` (Market
    // and inbox changes to the copy leave that time alone).
    using SaveRule = std::function<bool(const std::string& stored, std::int64_t storedAt)>;
    // Stores the upload unless a copy is stored already and `rule` refuses to replace it; the rule runs
    // in the same transaction as the write, so no Market change can slip in between.
    virtual SaveOutcome StoreSave(const std::string& userId, const std::string& data,
                                  std::int64_t totalPoints, std::int64_t level, std::int64_t now,
                                  const SaveRule& rule) = 0;

    // Stores the all-time figures of one `submit_run` and adds what grew since the last one to the
    // season's row.
    virtual void SubmitStanding(const std::string& userId, int season, const records::RunPayload& standing,
                                std::int64_t now) = 0;

    // Drops sessions and codes that can no longer be used, and attempt counts that are back to none.
    virtual void PruneExpired(std::int64_t now) = 0;
};

}  // namespace server
