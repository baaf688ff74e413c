// Progress sync: passes folded while one runs, the cloud pulled when it is ahead, and what a pull keeps.
#include "engine/net/network.h"
#include "online/nakama_call.h"
#include "progression/market_assets.h"
#include "online_fixture.h"
#include "records/json_io.h"

namespace onlinetest {
namespace {

class SyncTest : public OnlineTest {
  protected:
    void SetUp() override {
        OnlineTest::SetUp();
        // The table of copies signs in a few dozen times from one loopback address.
        serverConfig.email_sends_per_client_hour = serverConfig.email_checks_per_client_hour = 200;
        StartServer();
        MakeClient();
        ASSERT_EQ(EmailSignIn("sync@example.com"), true);
        std::optional<bool> free;
        net->Accounts.ChooseName("Syncwell", [&](bool ok) { free = ok; });
        ASSERT_TRUE(RunUntil([&] { return free.has_value() && !net->Sync.Syncing(); }));
        ASSERT_EQ(free, true);
    }
    // Puts a save into the cloud as another machine of the same account would.
    void CloudHolds(const progression::SaveData& other) {
        std::optional<bool> stored;
        net->Client.CallRpc(
            "save_progress", records::ToJsonText(records::SaveEnvelope{other.ToJsonText()}),
            [&](const std::string&) { stored = true; }, [&](const std::string&) { stored = false; });
        ASSERT_TRUE(RunUntil([&] { return stored.has_value(); }));
        ASSERT_EQ(stored, true);
    }
};

TEST_F(SyncTest, CallsDuringAPassFoldIntoOneMorePass) {
    const int saves = Calls("save_progress"), runs = Calls("submit_run");
    net->Sync.Sync();
    ASSERT_TRUE(net->Sync.Syncing());
    save->AddPoints(25);
    for (int i = 0; i < 3; ++i) net->Sync.SubmitRun();
    ASSERT_TRUE(RunUntil([&] { return !net->Sync.Syncing(); }));
    EXPECT_EQ(Calls("save_progress"), saves + 2);
    EXPECT_EQ(Calls("submit_run"), runs + 2);

    std::optional<progression::SaveData> cloud;
    net->Sync.CloudLoad([&](progression::SaveData data) { cloud = data; }, {});
    ASSERT_TRUE(RunUntil([&] { return cloud.has_value(); }));
    EXPECT_EQ(cloud->totalPoints, 25) << "the second pass sent the points added meanwhile";
}

TEST_F(SyncTest, AFallenBehindSaveIsRefusedAndTheCloudIsPulled) {
    progression::SaveData other = progression::SaveData::FromText(save->ToJsonText());
    other.AddPoints(500);
    other.level = 6;
    other.playerName = "";  // a cloud without a name keeps the local one
    other.soundOn = false;
    other.sendPercent = 25;
    other.signInMethod = "google";
    clock.Advance(600);  // the other machine's five victories took their time
    CloudHolds(other);

    int restored = 0;
    net->Sync.ProgressRestored = [&] { ++restored; };
    const int runs = Calls("submit_run");
    save->sendPercent = 75;
    net->Sync.Sync();  // this machine's older progress
    ASSERT_TRUE(RunUntil([&] { return restored == 1 && !net->Sync.Syncing() && !net->Sync.Pulling(); }));
    EXPECT_EQ(Calls("submit_run"), runs) << "no standing is submitted from a save that fell behind";
    EXPECT_EQ(save->totalPoints, 500);
    EXPECT_EQ(save->level, 6);
    EXPECT_EQ(save->playerName, "Syncwell");
    EXPECT_TRUE(save->soundOn);
    EXPECT_EQ(save->sendPercent, 75);
    EXPECT_EQ(save->signInMethod, "email");
    EXPECT_TRUE(save->onlineEnabled);
}

// Which copy wins when this device and the account's copy differ: at a sign-in with progress made
// offline, and when a signed-in device's upload is refused because the account's copy moved on
// (another device played or traded). Every case ends with one copy, the same on both sides.
TEST_F(SyncTest, WhichCopyWins) {
    struct Progress {
        int total, level, shards, banners;
    };
    enum class Flow { SignIn, Refused };
    enum class Told { Nothing, Restored, Kept, Joined };
    struct Case {
        const char* name;
        Flow flow;
        Progress device;
        std::optional<Progress> cloud;  // SignIn: the account's copy (none: a new account); Refused:
                                        // what the other device uploads on top of the agreed copy
        bool otherListsShard;           // Refused: the other device puts the agreed shard on sale
        std::optional<bool> keepDevice; // the player's answer when asked; none: not asked
        Progress expected;
        Told told;
    };
    const Progress agreed{100, 2, 1, 0};  // Refused: both devices start from this copy
    const std::vector<Case> cases{
        {"new account keeps the device's progress", Flow::SignIn, {350, 3, 1, 1}, std::nullopt, false,
         std::nullopt, {350, 3, 1, 1}, Told::Nothing},
        {"device further ahead is kept", Flow::SignIn, {600, 4, 2, 0}, Progress{150, 2, 0, 0}, false,
         std::nullopt, {600, 4, 2, 0}, Told::Kept},
        {"account further ahead is loaded", Flow::SignIn, {150, 2, 0, 0}, Progress{600, 4, 2, 0}, false,
         std::nullopt, {600, 4, 2, 0}, Told::Restored},
        {"each lacks something, player keeps the device's", Flow::SignIn, {600, 4, 2, 0}, Progress{150, 2, 0, 1},
         false, true, {600, 4, 2, 0}, Told::Kept},
        {"each lacks something, player keeps the account's", Flow::SignIn, {600, 4, 2, 0}, Progress{150, 2, 0, 1},
         false, false, {150, 2, 0, 1}, Told::Restored},
        {"refused, cloud equal: the sale stays on the Market", Flow::Refused, {100, 2, 1, 0}, std::nullopt, true,
         std::nullopt, {100, 2, 0, 0}, Told::Restored},
        {"refused, both played: both kept", Flow::Refused, {150, 4, 1, 1}, Progress{300, 3, 2, 0}, false,
         std::nullopt, {350, 4, 2, 1}, Told::Joined},
        {"refused, cloud ahead, device unchanged", Flow::Refused, {100, 2, 1, 0}, Progress{300, 3, 2, 0}, false,
         std::nullopt, {300, 3, 2, 0}, Told::Restored},
    };
    auto fill = [](progression::SaveData& s, const Progress& p) {
        s.totalPoints = s.points = p.total;
        s.level = p.level;
        s.heroShards[0] = p.shards;
        s.banners[0] = p.banners;
    };
    auto cloudCopy = [&]() {
        std::optional<progression::SaveData> cloud;
        net->Sync.CloudLoad([&](progression::SaveData data) { cloud = data; }, {});
        EXPECT_TRUE(RunUntil([&] { return cloud.has_value(); }));
        return cloud.value_or(progression::SaveData());
    };
    // The server takes only as much progress as the time since its copy can stand for: ten minutes of
    // play pass before each upload (well inside a session's hour).
    auto later = [&] { clock.Advance(600); };
    auto newDevice = [&] {
        for (const char* key : {online::NakamaClient::RefreshKey, online::AgreedCopies::AgreedKey,
                                online::AgreedCopies::KeptKey})
            store->DeleteKey(key);
        save->ResetInPlace();
        MakeClient();
    };
    // Every request of every client answered: the after-connect pull of a naming is done too.
    auto idle = [&] {
        return engine::net::MainNetwork().InFlight() == 0 && !net->Sync.Syncing() && !net->Sync.Pulling();
    };
    auto named = [&](online::OnlineServices& client, const std::string& name) {
        std::optional<bool> free;
        client.Accounts.ChooseName(name, [&](bool ok) { free = ok; });
        EXPECT_TRUE(RunUntil([&] { return free.has_value() && idle(); }));
    };

    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string address = "copy" + std::to_string(++n) + "@example.com";
        newDevice();
        if (c.flow == Flow::SignIn && c.cloud) {
            ASSERT_EQ(EmailSignIn(address), true);
            named(*net, "Copy" + std::to_string(n));
            progression::SaveData cloud = progression::SaveData::FromText(save->ToJsonText());
            fill(cloud, *c.cloud);
            later();
            CloudHolds(cloud);
            newDevice();
        }
        std::optional<bool> asked;
        Told told = Told::Nothing;
        auto listen = [&] {
            net->Sync.ProgressRestored = [&] { told = Told::Restored; };
            net->Sync.ProgressKept = [&](online::ProgressChoice choice) {
                told = choice == online::ProgressChoice::Merged ? Told::Joined : Told::Kept;
            };
            net->Sync.ChooseProgress = [&](const progression::SaveData&, const progression::SaveData&,
                                           std::function<void(bool)> choose) {
                asked = true;
                choose(c.keepDevice.value_or(true));
            };
        };
        listen();

        later();
        if (c.flow == Flow::SignIn) {
            fill(*save, c.device);
            std::optional<bool> needsName = EmailSignIn(address);
            ASSERT_TRUE(needsName.has_value());
            if (*needsName) named(*net, "Copy" + std::to_string(n));
        } else {
            ASSERT_EQ(EmailSignIn(address), true);
            named(*net, "Copy" + std::to_string(n));
            fill(*save, agreed);
            later();
            net->Sync.Sync();
            ASSERT_TRUE(RunUntil([&] { return !net->Sync.Syncing(); }));
            // The other device of the same account.
            engine::KeyValueStore otherStore(folder / ("other" + std::to_string(n) + ".json"));
            progression::SaveData otherSave(otherStore);
            online::OnlineServices other(otherSave, otherStore, ClientConfig());
            ASSERT_EQ(EmailSignIn(address, &other), false);
            ASSERT_TRUE(RunUntil([&] { return idle() && !other.Sync.Syncing() && !other.Sync.Pulling(); }));
            ASSERT_EQ(otherSave.totalPoints, agreed.total) << "the other device starts from the account's copy";
            if (c.cloud) {
                later();
                fill(otherSave, *c.cloud);
                other.Sync.Sync();
                ASSERT_TRUE(RunUntil([&] { return !other.Sync.Syncing(); }));
            }
            if (c.otherListsShard) {
                std::optional<bool> listed;
                progression::MarketAssets::Remove(otherSave, "shard_0");
                other.Market.ListAsset(
                    "shard_0", 5, 1, [&] { listed = true; },
                    [&](const std::string& why) {
                        ADD_FAILURE() << why;
                        listed = false;
                    });
                ASSERT_TRUE(RunUntil([&] { return listed.has_value(); }));
            }
            fill(*save, c.device);
            later();
            told = Told::Nothing;
            net->Sync.Sync();
        }
        ASSERT_TRUE(RunUntil(
            [&] { return !net->Sync.Syncing() && !net->Sync.Pulling() && !net->Client.Connecting(); }));

        EXPECT_EQ(asked.has_value(), c.keepDevice.has_value()) << "asked only when each lacks something";
        EXPECT_EQ(told, c.told);
        EXPECT_EQ(save->totalPoints, c.expected.total);
        EXPECT_EQ(save->level, c.expected.level);
        EXPECT_EQ(save->heroShards[0], c.expected.shards);
        EXPECT_EQ(save->banners[0], c.expected.banners);
        EXPECT_FALSE(net->Sync.HasUnsyncedProgress()) << "the server accepted the settled copy";
        progression::SaveData cloud = cloudCopy();
        EXPECT_TRUE(online::ProgressMerge::SameProgress(cloud, *save)) << "one copy on both sides";

        // A later battle syncs as always: nothing stays refused.
        save->AddPoints(10);
        later();
        net->Sync.Sync();
        ASSERT_TRUE(RunUntil([&] { return !net->Sync.Syncing() && !net->Sync.Pulling(); }));
        EXPECT_EQ(cloudCopy().totalPoints, c.expected.total + 10);
    }
}

}  // namespace
}  // namespace onlinetest
