// Progress sync: passes folded while one runs, the cloud pulled when it is ahead, and what a pull keeps.
#include "online/nakama_call.h"
#include "online_fixture.h"
#include "records/json_io.h"

namespace onlinetest {
namespace {

class SyncTest : public OnlineTest {
  protected:
    void SetUp() override {
        OnlineTest::SetUp();
        StartServer();
        MakeClient();
        ASSERT_EQ(EmailSignIn("sync@example.com"), true);
        std::optional<bool> free;
        net->ChooseName("Syncwell", [&](bool ok) { free = ok; });
        ASSERT_TRUE(RunUntil([&] { return free.has_value() && !net->Syncing(); }));
        ASSERT_EQ(free, true);
    }
    // Puts a save into the cloud as another machine of the same account would.
    void CloudHolds(const progression::SaveData& other) {
        std::optional<bool> stored;
        net->CallRpc("save_progress", records::ToJsonText(records::SaveEnvelope{other.ToJsonText()}),
                     [&](const std::string&) { stored = true; }, [&](const std::string&) { stored = false; });
        ASSERT_TRUE(RunUntil([&] { return stored.has_value(); }));
        ASSERT_EQ(stored, true);
    }
};

TEST_F(SyncTest, CallsDuringAPassFoldIntoOneMorePass) {
    const int saves = Calls("save_progress"), runs = Calls("submit_run");
    net->Sync();
    ASSERT_TRUE(net->Syncing());
    save->AddPoints(25);
    for (int i = 0; i < 3; ++i) net->SubmitRun();
    ASSERT_TRUE(RunUntil([&] { return !net->Syncing(); }));
    EXPECT_EQ(Calls("save_progress"), saves + 2);
    EXPECT_EQ(Calls("submit_run"), runs + 2);

    std::optional<progression::SaveData> cloud;
    net->CloudLoad([&](progression::SaveData data) { cloud = data; }, {});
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
    net->ProgressRestored = [&] { ++restored; };
    const int runs = Calls("submit_run");
    save->sendPercent = 75;
    net->Sync();  // this machine's older progress
    ASSERT_TRUE(RunUntil([&] { return restored == 1 && !net->Syncing() && !net->Pulling(); }));
    EXPECT_EQ(Calls("submit_run"), runs) << "no standing is submitted from a save that fell behind";
    EXPECT_EQ(save->totalPoints, 500);
    EXPECT_EQ(save->level, 6);
    EXPECT_EQ(save->playerName, "Syncwell");
    EXPECT_TRUE(save->soundOn);
    EXPECT_EQ(save->sendPercent, 75);
    EXPECT_EQ(save->signInMethod, "email");
    EXPECT_TRUE(save->onlineEnabled);
}

TEST_F(SyncTest, OnlyACloudAheadReplacesTheLocalSave) {
    int restored = 0;
    net->ProgressRestored = [&] { ++restored; };
    struct Case {
        int cloudPoints, cloudLevel, localPoints, localLevel;
        bool pulled;
    };
    for (const Case& c : std::vector<Case>{{100, 3, 100, 3, false},
                                           {100, 4, 100, 3, true},
                                           {90, 9, 100, 3, false},
                                           {150, 1, 100, 3, true}}) {
        progression::SaveData cloud = progression::SaveData::FromText(save->ToJsonText());
        cloud.totalPoints = c.cloudPoints;
        cloud.level = c.cloudLevel;
        cloud.playerName = "Cloudname";
        // The server keeps the most progressed save; a fresh account each time keeps cases apart.
        store->DeleteKey(online::NakamaService::RefreshKey);
        save->ResetInPlace();
        ASSERT_EQ(EmailSignIn("case" + std::to_string(c.cloudPoints) + "-" + std::to_string(c.cloudLevel) +
                              "@example.com"),
                  true);
        CloudHolds(cloud);
        save->totalPoints = c.localPoints;
        save->level = c.localLevel;
        save->playerName = "Localname";
        const int before = restored;

        // A new start of the game: the after-connect sequence pulls the cloud when it is ahead.
        MakeClient();
        net->ProgressRestored = [&] { ++restored; };
        std::optional<bool> online;
        net->Connect([&](bool ok) { online = ok; });
        ASSERT_TRUE(RunUntil([&] { return online.has_value(); }));
        EXPECT_EQ(restored - before, c.pulled ? 1 : 0) << c.cloudPoints << "/" << c.cloudLevel;
        EXPECT_EQ(save->totalPoints, c.pulled ? c.cloudPoints : c.localPoints);
        EXPECT_EQ(save->playerName, c.pulled ? "Cloudname" : "Localname") << "a cloud name replaces the local one";
    }
}

}  // namespace
}  // namespace onlinetest
