/*
 * Keeps one rewarded advert loaded and pays its reward when the network confirms it. The
 * constructor either starts the network or waits for SetConsent; the network's init event then
 * leads to CreateRewarded, which subscribes to the advert's events and makes the first load.
 * Closing, a failed display and a failed load each lead to another load, the last after a wait.
 * Event handlers pass through Queued, so their work on the fields runs from the main thread's
 * queue.
 */
#include "online/ads_service.h"

#include <algorithm>

#include "engine/device.h"
#include "engine/log.h"

namespace online {

namespace {

// The deployment's keys at the ad network; a desktop build has none.
constexpr const char* AdAppKey = BRAKMOOR_AD_APP_KEY;
constexpr const char* RewardedUnitId = BRAKMOOR_REWARDED_UNIT_ID;

}  // namespace

// The European Economic Area, the United Kingdom and Switzerland.
const std::set<std::string, std::less<>> AdsService::ConsentCountries = {
    "AT", "BE", "BG", "HR", "CY", "CZ", "DK", "EE", "FI", "FR", "DE", "GR", "HU", "IE", "IT", "LV",
    "LT", "LU", "MT", "NL", "PL", "PT", "RO", "SK", "SI", "ES", "SE", "IS", "LI", "NO", "GB", "CH"};

AdsService::AdsService(engine::KeyValueStore& storeIn, std::unique_ptr<AdsProvider> providerIn,
                       engine::ActionQueue& queue, engine::Scheduler& schedulerIn)
    : store(storeIn), provider(std::move(providerIn)), mainThread(queue), scheduler(schedulerIn) {
    // Subscribed before InitAdSdk can run, so the network's answer to Init finds its handlers in
    // place.
    provider->SubscribeInit(Queued([this] { CreateRewarded(); }), [this](std::string error) {
        Queued([error] { engine::Log::Warn("Ad network failed to start: " + error); })();
    });
    // -1 stands for a question not yet answered; a stored 1 means personalised and 0 means not.
    // Without an answer, players outside the consent region start as personalised, and the others
    // wait for SetConsent.
    const std::int64_t consent = store.HasKey(ConsentKey) ? store.GetInt(ConsentKey) : -1;
    if (consent >= 0)
        InitAdSdk(consent == 1);
    else if (!InConsentRegion())
        InitAdSdk(true);
    else
        needsConsent = true;
}

AdsService::~AdsService() {
    // A waiting ReloadAfter would otherwise call Load on a destroyed service.
    retry.Stop();
}

void AdsService::SetConsent(bool personalised) {
    store.SetInt(ConsentKey, personalised ? 1 : 0);
    store.Flush();
    needsConsent = false;
    InitAdSdk(personalised);
}

void AdsService::InitAdSdk(bool personalised) {
    // The network starts at most once per service; an answer given later is stored and read by the
    // next constructor.
    if (initStarted) return;
    initStarted = true;
    provider->SetConsent(personalised);
    provider->Init(AdAppKey);
}

void AdsService::CreateRewarded() {
    // A repeated init event must not replace the advert already subscribed to.
    if (rewarded) return;
    rewarded = provider->CreateRewarded(RewardedUnitId);
    if (!rewarded) return engine::Log::Warn("Ad network gave no rewarded advert");
    RewardedAd::Events events;
    events.loaded = Queued([this] {
        isReady = true;
        retryDelay = FirstRetryDelay;
    });
    events.loadFailed = [this](std::string error) { Queued([this, error] { OnLoadFailed(error); })(); };
    // The action is taken out before it runs, so a second "rewarded" from the network gives nothing.
    events.rewarded = Queued([this] {
        std::function<void()> reward = std::exchange(pendingReward, nullptr);
        if (reward) reward();
    });
    events.closed = Queued([this] { Load(); });
    events.displayFailed = [this](std::string error) {
        Queued([this, error] {
            engine::Log::Warn("Rewarded show failed: " + error);
            // An advert that was never shown earns nothing, so its reward is dropped before the
            // next load.
            pendingReward = nullptr;
            Load();
        })();
    };
    rewarded->Subscribe(std::move(events));
    Load();
}

void AdsService::Load() {
    isReady = false;
    rewarded->Load();
}

void AdsService::OnLoadFailed(const std::string& error) {
    isReady = false;
    engine::Log::Warn("Rewarded load failed: " + error);
    // Stops an earlier wait so that reloads do not pile up.
    retry.Stop();
    retry = scheduler.Start(ReloadAfter(retryDelay), "rewarded reload");
    // Doubled after use: successive failures wait 5, 10, 20, 40, 80 and then 120 seconds, as 160
    // is capped. A successful load returns it to 5.
    retryDelay = std::min(2 * retryDelay, MaxRetryDelay);
}

engine::Routine AdsService::ReloadAfter(float seconds) {
    co_await engine::Seconds(seconds, engine::TimeBase::Real);
    Load();
}

void AdsService::ShowRewarded(std::function<void()> onReward, const std::function<void(std::string)>& onFail) {
    // Asks the network itself, since isReady changes through the queue and can lag behind.
    if (rewarded && rewarded->IsAdReady()) {
        pendingReward = std::move(onReward);
        isReady = false;
        rewarded->Show();
        return;
    }
    isReady = false;
    if (rewarded) rewarded->Load();
    if (onFail) onFail("Ad not ready yet, try again in a moment");
}

void AdsService::SetPaused(bool paused) {
    provider->SetPaused(paused);
}

bool AdsService::InConsentRegion() {
    return InConsentRegion(engine::SimCountry(), engine::RegionCode());
}

bool AdsService::InConsentRegion(std::string_view simCountry, std::string_view regionCode) {
    // The SIM's country wins when there is one: SIM "US" with locale "DE" gives false, an empty
    // SIM with "DE" gives true. Codes must match the set's capitals exactly.
    return ConsentCountries.contains(simCountry.empty() ? regionCode : simCountry);
}

std::function<void()> AdsService::Queued(std::function<void()> action) {
    // Captures the queue's address and a weak pointer, and tests the pointer when the action runs,
    // not when it is posted.
    return [queue = &mainThread, alive = std::weak_ptr<int>(alive), action = std::move(action)] {
        queue->Post([alive, action] {
            if (alive.lock()) action();
        });
    };
}

}  // namespace online
