#include "online/cloud_sync.h"

#include "engine/json.h"
#include "engine/log.h"
#include "engine/text.h"
#include "progression/market_assets.h"
#include "records/json_io.h"

// Every co_await here waits on a named awaiter: GCC 12 destroys temporaries of the awaited expression
// twice when the routine suspends inside it.

namespace online {

using records::FromJsonText;
using records::ToJsonText;

CloudSync::CloudSync(NakamaClient& client, progression::SaveData& save, engine::KeyValueStore& store)
    : client(client), save(save), copies(store) {}

std::optional<std::string> CloudSync::CloudText(const RpcResult& answer) {
    if (!answer.ok) return std::nullopt;
    auto envelope = FromJsonText<records::SaveEnvelope>(answer.text);
    if (!envelope || envelope->data.empty()) return std::nullopt;
    return envelope->data;
}

void CloudSync::Sync() {
    if (!client.Online()) return;
    if (syncing) {
        syncAgain = true;
        return;
    }
    routines.Start(SyncLoop(), "sync");
}

engine::Routine CloudSync::SyncLoop() {
    syncing = true;
    // A refusal settles the two copies and sends the settled one; a server that refuses again and
    // again (another device trading meanwhile) is left to the next sync.
    int refusals = 0;
    do {
        syncAgain = false;
        const std::string sent = save.ToJsonText();
        auto saveCall = client.Rpc("save_progress", ToJsonText(records::SaveEnvelope{sent}));
        RpcResult saved = co_await saveCall;
        const bool behind = !saved.ok && saved.refusal == records::RefusalProgressBehind;
        if (saved.ok) copies.SetAgreed(Account(), sent);
        if (!saved.ok) OnSendFailed("save_progress", saved);
        if (behind && !pulling && ++refusals <= 3) {
            engine::Routine pull = PullCloud(refusals > 1);
            co_await pull;
            syncAgain = syncAgain || HasUnsyncedProgress();
            continue;
        }
        if (behind || !client.Online()) break;

        records::RunPayload run{save.playerName, save.totalPoints,
                                save.points,     save.coreSectorsHeld,
                                save.level,      progression::MarketAssets::HoldingsJson(save)};
        auto submitCall = client.Rpc("submit_run", ToJsonText(run));
        RpcResult submitted = co_await submitCall;
        if (!submitted.ok) OnSendFailed("submit_run", submitted);
    } while (syncAgain && client.Online());
    syncing = false;
}

void CloudSync::OnSendFailed(const std::string& what, const RpcResult& failed) {
    if (failed.refusal == records::RefusalProgressBehind) {
        engine::Log::Info(what + " refused: the account's copy moved on; settling both copies");
        return;
    }
    engine::Log::Warn(what + " failed: " + failed.text);
}

bool CloudSync::HasUnsyncedProgress() const {
    auto agreed = copies.Agreed();
    if (!agreed) return ProgressMerge::HasProgress(save);
    return !ProgressMerge::SameProgress(progression::SaveData::FromText(agreed->save), save);
}

std::string CloudSync::Account() const {
    return engine::ToLowerInvariant(save.email);
}

void CloudSync::SignedInAs(const std::string& account) {
    SetAsideOtherAccount(account);
    BringBackKept(account);
}

void CloudSync::SetAsideOtherAccount(const std::string& account) {
    auto agreed = copies.Agreed();
    if (!agreed || agreed->account == account) return;
    // The sign-in of that account was dropped without a sign-out: what it did not send waits for it.
    if (HasUnsyncedProgress()) copies.SetKept({agreed->account, save.ToJsonText(), agreed->save});
    copies.DropAgreed();
    save.ResetKeepingPreferences();
}

void CloudSync::BringBackKept(const std::string& account) {
    auto kept = copies.Kept();
    if (!kept || kept->account != account) return;
    // What was played here after the sign-out started from a new record and goes on top of it.
    progression::SaveData keptSave = progression::SaveData::FromText(kept->save);
    const progression::SaveData joined = ProgressMerge::Merge(save, progression::SaveData(), keptSave);
    save.OverwriteFromJson(joined.ToJsonText());
    if (kept->agreed.empty())
        copies.DropAgreed();
    else
        copies.SetAgreed(account, kept->agreed);
    copies.DropKept();
    save.Save();
}

engine::Routine CloudSync::PullCloud(bool refusedBefore) {
    pulling = true;
    const int changesBefore = copies.Changes();
    auto call = client.Rpc("load_progress", "{}");
    RpcResult answer = co_await call;
    if (!answer.ok) engine::Log::Warn("load_progress failed: " + answer.text);
    std::optional<std::string> cloud = CloudText(answer);
    // An upload accepted or a trade confirmed meanwhile is newer than what the answer shows: settling
    // on it would undo that change.
    if (copies.Changes() != changesBefore) cloud.reset();
    if (cloud && engine::ParseObject(*cloud)) {
        engine::Routine settle = Settle(cloud, false, refusedBefore);
        co_await settle;
    }
    pulling = false;
}

engine::Routine CloudSync::Settle(std::optional<std::string> cloudText, bool atSignIn, bool refusedBefore) {
    std::optional<progression::SaveData> cloud;
    if (cloudText) cloud = progression::SaveData::FromText(*cloudText);
    std::optional<progression::SaveData> agreed;
    if (auto copy = copies.Agreed()) agreed = progression::SaveData::FromText(copy->save);

    ProgressChoice choice =
        ProgressMerge::Decide(save, agreed ? &*agreed : nullptr, cloud ? &*cloud : nullptr);
    if (!cloud) co_return;  // nothing on the account yet: the next sync uploads this device's copy
    if (choice == ProgressChoice::Ask) {
        auto answer = std::make_shared<std::optional<bool>>();
        if (ChooseProgress)
            ChooseProgress(save, *cloud, [answer](bool keepDevice) { *answer = keepDevice; });
        else
            *answer = true;
        auto chosen = engine::Until([answer] { return answer->has_value(); });
        co_await chosen;
        choice = **answer ? ProgressChoice::Device : ProgressChoice::Cloud;
    }
    // Taken after the player's answer: what was played while they chose is part of this device's copy.
    const progression::SaveData device = save;
    progression::SaveData settled;
    if (refusedBefore && *cloudText == settledOn) {
        // The server would not take the settled copy on this very cloud copy: its items stay, and what
        // this device earned in lifetime points comes on top.
        engine::Log::Warn(
            "save_progress refused twice: keeping the account's items, adding this device's points");
        settled = ProgressMerge::CloudWithGains(device, agreed ? *agreed : *cloud, *cloud);
    } else {
        settled = ProgressMerge::Settle(choice, device, agreed ? &*agreed : nullptr, *cloud);
    }
    copies.SetAgreed(Account(), *cloudText);
    settledOn = *cloudText;

    const bool deviceChanged = !ProgressMerge::SameProgress(settled, device);
    const bool cloudChanged = !ProgressMerge::SameProgress(settled, *cloud);
    if (deviceChanged) {
        save.OverwriteFromJson(settled.ToJsonText());
        save.Sanitize();
        save.Save();
    }
    // A joined copy goes up at once; a copy that is only this device's goes with the sync its change
    // asked for (or the one the sign-in or the refused upload runs next).
    if (cloudChanged && deviceChanged) Sync();

    const bool deviceHadProgress = ProgressMerge::HasProgress(device);
    if (deviceChanged && !cloudChanged) {
        if (!atSignIn || deviceHadProgress) {
            if (ProgressRestored) ProgressRestored();
        }
    } else if (cloudChanged && (choice == ProgressChoice::Device || deviceChanged) && deviceHadProgress) {
        if (ProgressKept) ProgressKept(deviceChanged ? ProgressChoice::Merged : ProgressChoice::Device);
    }
}

void CloudSync::CloudLoad(std::function<void(progression::SaveData)> onOk, TextFn onFail) {
    routines.Start(client.RpcRoutine(
                       "load_progress", "{}",
                       [onOk, onFail](const std::string& payload) {
                           auto cloud = CloudText(RpcResult{true, payload});
                           if (!cloud) {
                               if (onFail) onFail("No cloud save yet");
                               return;
                           }
                           if (onOk) onOk(progression::SaveData::FromText(*cloud));
                       },
                       std::move(onFail)),
                   "cloud load");
}

engine::Routine CloudSync::SettleAtSignIn(std::optional<std::string> cloudText) {
    return Settle(std::move(cloudText), true, false);
}

void CloudSync::SignedOut() {
    if (HasUnsyncedProgress()) {
        auto agreed = copies.Agreed();
        copies.SetKept({Account(), save.ToJsonText(), agreed ? agreed->save : ""});
        engine::Log::Info(
            "Sign-out: progress the server did not get stays on this device for the next sign-in");
    }
    copies.DropAgreed();
}

void CloudSync::AccountDeleted() {
    if (auto kept = copies.Kept(); kept && kept->account == Account()) copies.DropKept();
    copies.DropAgreed();
}

}  // namespace online
