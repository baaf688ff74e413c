#pragma once
// The player's progress in the cloud: uploads it with the standing after each change, and brings the
// account's copy and this device's to one copy (online/progress_merge.h), asking the player when that
// is theirs to choose. What the account's server last accepted is remembered (online/agreed_copies.h),
// so no sync has to guess whose changes a difference is.
#include <functional>
#include <optional>
#include <string>

#include "engine/key_value_store.h"
#include "engine/routine.h"
#include "online/agreed_copies.h"
#include "online/nakama_client.h"
#include "online/progress_merge.h"
#include "progression/save_data.h"

namespace online {

class CloudSync {
  public:
    using TextFn = std::function<void(const std::string&)>;

    CloudSync(NakamaClient& client, progression::SaveData& save, engine::KeyValueStore& store);

    // ---- set by the user interface ----
    // Called after newer cloud progress replaced the local save.
    std::function<void()> ProgressRestored;
    // Called when this device's progress was kept (Device) or joined with the account's (Merged) and
    // both differed, so the player hears which copy the account now holds.
    std::function<void(ProgressChoice)> ProgressKept;
    // Asks the player which copy to keep when each holds progress the other lacks; the answer is
    // choose(keepDevice). Unset: the device's copy is kept.
    std::function<void(const progression::SaveData& device, const progression::SaveData& account,
                       std::function<void(bool keepDevice)> choose)>
        ChooseProgress;

    // ---- state ----
    bool Syncing() const { return syncing; }
    bool Pulling() const { return pulling; }
    // Progress that could not reach the account before a sign-out waits on this device for the next
    // sign-in to that account.
    bool HoldsKeptProgress() const { return copies.Kept().has_value(); }
    // This device holds progress the account's server has not accepted yet.
    bool HasUnsyncedProgress() const;
    // The copies the account's server and this device agree on; the Market puts confirmed trades on it.
    AgreedCopies& Copies() { return copies; }

    // ---- sync ----
    // Saves the progress to the cloud and submits the standing; calls during a pass fold into one more.
    void Sync();
    void SubmitRun() { Sync(); }
    void CloudSave() { Sync(); }
    // Reads the cloud save without applying it.
    void CloudLoad(std::function<void(progression::SaveData)> onOk, TextFn onFail);
    // Loads the account's copy and settles it with this device's; refusedBefore: the server refused
    // the copy last settled on it.
    engine::Routine PullCloud(bool refusedBefore = false);

    // ---- the account's life on this device ----
    // The save text of a `load_progress` answer; none when it holds none.
    static std::optional<std::string> CloudText(const RpcResult& answer);
    // `account` (lower case) signs in: another account's progress left on this device goes aside for
    // that account's next sign-in, and what this account left here at its sign-out comes back.
    void SignedInAs(const std::string& account);
    // Settles the account's copy (none: the account has none yet) with this device's at sign-in.
    engine::Routine SettleAtSignIn(std::optional<std::string> cloudText);
    // The account signs out: progress the server did not get stays on this device for its next sign-in.
    void SignedOut();
    // The account was deleted: nothing is kept for it.
    void AccountDeleted();

  private:
    engine::Routine SyncLoop();
    engine::Routine Settle(std::optional<std::string> cloudText, bool atSignIn, bool refusedBefore);
    // The failure handler of a sync call named `what`.
    void OnSendFailed(const std::string& what, const RpcResult& failed);
    // The e-mail of the account signed in, lower case: whose progress the agreed copy is.
    std::string Account() const;
    // Another account's progress left on this device goes aside for that account's next sign-in.
    void SetAsideOtherAccount(const std::string& account);
    void BringBackKept(const std::string& account);

    NakamaClient& client;
    progression::SaveData& save;
    bool syncing = false, syncAgain = false, pulling = false;
    AgreedCopies copies;
    // The cloud text the last settled copy was built on: a refusal of that copy again means the server
    // will not take what the device claims, and the next settle falls back to what it always takes.
    std::string settledOn;
    engine::RoutineGroup routines;
};

}  // namespace online
