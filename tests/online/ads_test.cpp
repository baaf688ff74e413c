// The rewarded-ads service against a scripted ad network that fires its events from threads of its own,
// with the real action queue, routine scheduler and settings store; frames are stepped by hand.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/action_queue.h"
#include "engine/frame_time.h"
#include "engine/key_value_store.h"
#include "engine/routine.h"
#include "online/ads_service.h"
#include "support/scoped_lang.h"
#include "support/test_folder.h"

namespace {

using online::AdsService;

// Runs a network event on a thread of its own, as an ad network does.
void FromOtherThread(const std::function<void()>& event) {
    std::thread(event).join();
}

class ScriptedAd final : public online::RewardedAd {
  public:
    explicit ScriptedAd(const engine::FrameTime& time) : time(time) {}
    void Subscribe(Events subscribed) override { events = std::move(subscribed); }
    void Load() override { loadTimes.push_back(time.RealTime()); }
    bool IsAdReady() const override { return ready; }
    void Show() override { ++shows; }

    const engine::FrameTime& time;
    Events events;
    std::vector<double> loadTimes;
    bool ready = false;
    int shows = 0;
};

class ScriptedNetwork final : public online::AdsProvider {
  public:
    explicit ScriptedNetwork(const engine::FrameTime& time) : time(time) {}
    void SubscribeInit(std::function<void()> onInitialised, std::function<void(std::string)> onFailed) override {
        initialised = std::move(onInitialised);
        failed = std::move(onFailed);
    }
    void SetConsent(bool allowed) override { personalised = allowed; }
    void Init(const std::string&) override { ++inits; }
    std::unique_ptr<online::RewardedAd> CreateRewarded(const std::string&) override {
        auto created = std::make_unique<ScriptedAd>(time);
        ad = created.get();
        return created;
    }
    void SetPaused(bool) override {}

    const engine::FrameTime& time;
    std::function<void()> initialised;
    std::function<void(std::string)> failed;
    std::optional<bool> personalised;
    int inits = 0;
    ScriptedAd* ad = nullptr;
};

using test_support::ScopedLang;

class AdsTest : public ::testing::Test {
  protected:
    test_support::TestFolder folder;
    engine::FrameTime time;
    engine::Scheduler scheduler{time};
    engine::ActionQueue queue;
    std::unique_ptr<engine::KeyValueStore> store = std::make_unique<engine::KeyValueStore>(folder / "settings.json");
    ScriptedNetwork* network = nullptr;
    std::unique_ptr<AdsService> ads;

    void Start() {
        auto scripted = std::make_unique<ScriptedNetwork>(time);
        network = scripted.get();
        ads = std::make_unique<AdsService>(*store, std::move(scripted), queue, scheduler);
    }
    // One frame of `step` seconds: the routines, then the queued network events.
    void Frame(double step = 1.0 / 60) {
        time.Advance(step);
        scheduler.Tick();
        queue.Drain();
    }
    // Starts outside the consent region and lets the network come up with its rewarded ad.
    ScriptedAd& StartWithAd() {
        ScopedLang lang("en_US.UTF-8");
        Start();
        FromOtherThread(network->initialised);
        Frame();
        EXPECT_NE(network->ad, nullptr);
        return *network->ad;
    }
};

TEST(AdsRegion, SimCountryFirstThenTheLocaleRegion) {
    struct Case {
        const char* sim;
        const char* region;
        bool asked;
    } cases[] = {
        {"", "DE", true}, {"", "US", false}, {"", "GB", true},  {"", "CH", true}, {"", "", false},
        {"", "de", false}, {"US", "DE", false}, {"NO", "US", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AdsService::InConsentRegion(c.sim, c.region), c.asked) << c.sim << "/" << c.region;
    EXPECT_EQ(AdsService::ConsentCountries.size(), 32u);

    ScopedLang german("de_DE.UTF-8");
    EXPECT_TRUE(AdsService::InConsentRegion());
}

TEST_F(AdsTest, ConsentIsAskedOnlyInTheRegionAndOnlyOnce) {
    struct Case {
        const char* lang;
        int stored;  // -1: never answered
        bool asked;
        std::optional<bool> personalised;
    } cases[] = {
        {"de_DE.UTF-8", -1, true, std::nullopt},
        {"en_US.UTF-8", -1, false, true},
        {"de_DE.UTF-8", 0, false, false},
        {"de_DE.UTF-8", 1, false, true},
        {"en_US.UTF-8", 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.lang) + " stored " + std::to_string(c.stored));
        ScopedLang lang(c.lang);
        store->DeleteAll();
        if (c.stored >= 0) store->SetInt(AdsService::ConsentKey, c.stored);
        Start();
        EXPECT_EQ(ads->NeedsConsent(), c.asked);
        EXPECT_EQ(network->inits, c.asked ? 0 : 1);
        EXPECT_EQ(network->personalised, c.personalised);
    }

    // Answering "no" is kept on disk, starts the network once without personalisation, and is never
    // asked again in a later launch.
    ScopedLang german("de_DE.UTF-8");
    store->DeleteAll();
    Start();
    ASSERT_TRUE(ads->NeedsConsent());
    ads->SetConsent(false);
    EXPECT_FALSE(ads->NeedsConsent());
    EXPECT_EQ(network->inits, 1);
    EXPECT_EQ(network->personalised, false);
    ads.reset();
    store = std::make_unique<engine::KeyValueStore>(folder / "settings.json");
    EXPECT_EQ(store->GetInt(AdsService::ConsentKey, -1), 0);
    Start();
    EXPECT_FALSE(ads->NeedsConsent());
    EXPECT_EQ(network->personalised, false);
}

TEST_F(AdsTest, LoadFailuresWaitLongerUpToTwoMinutesAndASuccessResetsTheWait) {
    ScriptedAd& ad = StartWithAd();
    ASSERT_EQ(ad.loadTimes.size(), 1u);
    auto failAndTimeTheReload = [&] {
        FromOtherThread([&] { ad.events.loadFailed("no fill"); });
        Frame();
        EXPECT_FALSE(ads->IsReady());
        const double failedAt = time.RealTime();
        const size_t loads = ad.loadTimes.size();
        for (int frame = 0; frame < 1000 && ad.loadTimes.size() == loads; ++frame) Frame(0.25);
        return ad.loadTimes.back() - failedAt;
    };
    for (double wait : {5.0, 10.0, 20.0, 40.0, 80.0, 120.0, 120.0}) EXPECT_NEAR(failAndTimeTheReload(), wait, 1e-6);

    FromOtherThread([&] { ad.events.loaded(); });
    Frame();
    EXPECT_TRUE(ads->IsReady());
    EXPECT_NEAR(failAndTimeTheReload(), 5.0, 1e-6);
    EXPECT_NEAR(failAndTimeTheReload(), 10.0, 1e-6);
}

TEST_F(AdsTest, TheRewardComesOnlyFromTheRewardedEventAndOnlyOnce) {
    ScriptedAd& ad = StartWithAd();
    int rewards = 0;
    std::vector<std::string> failures;
    auto show = [&] {
        ads->ShowRewarded([&] { ++rewards; }, [&](const std::string& why) { failures.push_back(why); });
    };

    // Not loaded yet: the player is told, and a load is asked for.
    const size_t loads = ad.loadTimes.size();
    show();
    EXPECT_EQ(failures, std::vector<std::string>{"Ad not ready yet, try again in a moment"});
    EXPECT_EQ(ad.loadTimes.size(), loads + 1);
    EXPECT_EQ(ad.shows, 0);

    // The reward arriving after the close is still delivered, once.
    ad.ready = true;
    FromOtherThread([&] { ad.events.loaded(); });
    Frame();
    ASSERT_TRUE(ads->IsReady());
    show();
    EXPECT_EQ(ad.shows, 1);
    EXPECT_FALSE(ads->IsReady());
    FromOtherThread([&] {
        ad.events.closed();
        ad.events.rewarded();
        ad.events.rewarded();
    });
    EXPECT_EQ(rewards, 0);  // nothing runs off the main thread
    Frame();
    EXPECT_EQ(rewards, 1);
    EXPECT_EQ(ad.loadTimes.size(), loads + 2);  // the next ad after the close

    // Closed early: nothing. Not displayed: nothing, even if a late reward event follows.
    show();
    FromOtherThread([&] { ad.events.closed(); });
    Frame();
    show();
    FromOtherThread([&] {
        ad.events.displayFailed("renderer lost");
        ad.events.rewarded();
    });
    Frame();
    EXPECT_EQ(rewards, 1);
    EXPECT_EQ(ad.shows, 3);
    EXPECT_EQ(failures.size(), 1u);

    // Events still queued when the service goes are dropped.
    FromOtherThread([&] { ad.events.rewarded(); });
    ads.reset();
    queue.Drain();
}

TEST_F(AdsTest, TheDesktopHasNoAdvertSoRallyCallStaysOnTheFreeAllowance) {
    ScopedLang lang("en_US.UTF-8");
    AdsService desktop(*store);
    engine::MainThreadQueue().Drain();
    EXPECT_FALSE(desktop.IsReady());
    std::string why;
    desktop.ShowRewarded([] { FAIL() << "no advert, no reward"; }, [&](const std::string& text) { why = text; });
    EXPECT_EQ(why, "Ad not ready yet, try again in a moment");
    EXPECT_TRUE(AdsService::FreeWhenNoAd);
}

}  // namespace
