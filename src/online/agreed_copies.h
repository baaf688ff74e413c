#pragma once
// What this device remembers about the account's cloud copy, in the settings store, so that no sync
// has to guess whose changes a difference is:
//   - the agreed copy: the last save the account's server accepted from this device or handed to it,
//     with the Market and inbox effects the server has confirmed since put on it;
//   - the kept copy: progress an offline sign-out could not send, with its agreed copy, waiting for
//     the next sign-in to the same account.
#include <functional>
#include <optional>
#include <string>

#include "engine/key_value_store.h"
#include "progression/save_data.h"

namespace online {

struct AccountCopy {
    std::string account;  // the account's e-mail address, lower case
    std::string save;     // the progress, as save text
    std::string agreed;   // the copy it was last agreed from (kept copies only)
};

class AgreedCopies {
  public:
    static constexpr const char* AgreedKey = "bm_agreed_save";
    static constexpr const char* KeptKey = "bm_kept_save";

    explicit AgreedCopies(engine::KeyValueStore& store) : store(store) {}

    std::optional<AccountCopy> Agreed() const { return Read(AgreedKey); }
    void SetAgreed(const std::string& account, const std::string& saveText);
    // Applies a change the server made to its copy (a trade, an inbox claim) to the agreed copy too.
    void ApplyToAgreed(const std::function<void(progression::SaveData&)>& change);
    void DropAgreed();
    // Counts the changes of the agreed copy, so a cloud copy read before one is known to be stale.
    int Changes() const { return changes; }

    std::optional<AccountCopy> Kept() const { return Read(KeptKey); }
    void SetKept(const AccountCopy& copy);
    void DropKept();

  private:
    std::optional<AccountCopy> Read(const char* key) const;
    void Write(const char* key, const AccountCopy& copy);

    engine::KeyValueStore& store;
    int changes = 0;
};

}  // namespace online
