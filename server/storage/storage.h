#pragma once
// What the server keeps, behind one small interface so another database can stand in for SQLite.
// Every operation is one transaction.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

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

    virtual void AddSession(const std::string& sessionId, const std::string& userId,
                            std::int64_t expiresAt) = 0;
    virtual bool SessionLive(const std::string& sessionId, const std::string& userId, std::int64_t now) = 0;
    virtual void RemoveSession(const std::string& sessionId) = 0;

    // Replaces the address's code unless the last one went out less than `minInterval` seconds ago.
    virtual bool IssueEmailCode(const EmailCode& code, std::int64_t minInterval) = 0;
    // Withdraws a code that could not be delivered.
    virtual void DropEmailCode(const std::string& address) = 0;
    // Checks a code's hash; a wrong try is counted and the `maxTries`th one removes the code, as does
    // success.
    virtual CodeCheck UseEmailCode(const std::string& address, const std::string& codeHash, std::int64_t now,
                                   int maxTries) = 0;

    virtual std::optional<std::string> LoadSave(const std::string& userId) = 0;
    // Whether an upload may replace the stored copy whose text is given.
    using SaveRule = std::function<bool(const std::string& stored)>;
    // Stores the upload unless a copy is stored already and `rule` refuses to replace it; the rule runs
    // in the same transaction as the write, so no Market change can slip in between.
    virtual SaveOutcome StoreSave(const std::string& userId, const std::string& data,
                                  std::int64_t totalPoints, std::int64_t level, std::int64_t now,
                                  const SaveRule& rule) = 0;

    // Stores the all-time figures of one `submit_run` and adds what grew since the last one to the
    // season's row.
    virtual void SubmitStanding(const std::string& userId, int season, const records::RunPayload& standing,
                                std::int64_t now) = 0;
    virtual int UnclaimedInbox(const std::string& userId) = 0;

    // Drops sessions and codes that can no longer be used.
    virtual void PruneExpired(std::int64_t now) = 0;
};

}  // namespace server
