#pragma once
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "engine/action_queue.h"
#include "engine/key_value_store.h"
#include "engine/routine.h"
#include "online/ads_provider.h"

namespace online {

// One optional rewarded advert: watched for a Rally Call in a solo battle. Players in the consent region
// are asked once whether adverts may be personalised; the network starts with that answer and one ad is
// kept loaded, reloading with a growing wait after failures. Network events arrive on any thread and are
// handed to the main thread through the action queue; every field changes on the main thread only.
class AdsService {
  public:
    static constexpr bool Enabled = true;
    // The Rally Call button's policy: with no advert ready, the free daily allowance.
    static constexpr bool FreeWhenNoAd = true;
    static constexpr const char* ConsentKey = "bm_ads_consent";
    static constexpr float FirstRetryDelay = 5;
    static constexpr float MaxRetryDelay = 120;
    static const std::set<std::string, std::less<>> ConsentCountries;

    // Starts the network at once when the answer is known or not needed. `store`, `queue` and `scheduler`
    // outlive the service.
    explicit AdsService(engine::KeyValueStore& store, std::unique_ptr<AdsProvider> provider = DesktopAdsProvider(),
                        engine::ActionQueue& queue = engine::MainThreadQueue(),
                        engine::Scheduler& scheduler = engine::Routines());
    ~AdsService();
    AdsService(const AdsService&) = delete;

    // A rewarded ad is loaded and can be shown.
    bool IsReady() const { return isReady; }
    // The consent question must be asked before ads start.
    bool NeedsConsent() const { return needsConsent; }
    // Stores the player's answer and starts the network with it.
    void SetConsent(bool personalised);
    // Shows the loaded ad; the reward comes only with the network's "rewarded" event. With none loaded,
    // onFail says so and a load is asked for.
    void ShowRewarded(std::function<void()> onReward, const std::function<void(std::string)>& onFail);
    // The game went to the background or came back.
    void SetPaused(bool paused);

    // The player's country (the SIM's, else the locale's) needs the consent question.
    static bool InConsentRegion();
    static bool InConsentRegion(std::string_view simCountry, std::string_view regionCode);

  private:
    void InitAdSdk(bool personalised);
    void CreateRewarded();
    void OnLoadFailed(const std::string& error);
    engine::Routine ReloadAfter(float seconds);
    void Load();
    // Hands an action from any thread to the main thread; it is dropped if the service is gone by then.
    std::function<void()> Queued(std::function<void()> action);

    engine::KeyValueStore& store;
    std::unique_ptr<AdsProvider> provider;
    engine::ActionQueue& mainThread;
    engine::Scheduler& scheduler;
    bool isReady = false;
    bool needsConsent = false;
    std::unique_ptr<RewardedAd> rewarded;
    std::function<void()> pendingReward;
    float retryDelay = FirstRetryDelay;
    bool initStarted = false;
    engine::RoutineHandle retry;
    std::shared_ptr<int> alive = std::make_shared<int>(0);
};

}  // namespace online
