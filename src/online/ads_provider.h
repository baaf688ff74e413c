#pragma once
#include <functional>
#include <memory>
#include <string>

namespace online {

// The ad network's side of rewarded adverts, as the game uses it. Every event may arrive on any thread
// the network likes; the game hands them to the main thread itself.
class RewardedAd {
  public:
    struct Events {
        std::function<void()> loaded;
        std::function<void(std::string error)> loadFailed;
        std::function<void()> rewarded;
        std::function<void()> closed;
        std::function<void(std::string error)> displayFailed;
    };
    virtual ~RewardedAd() = default;
    virtual void Subscribe(Events events) = 0;
    virtual void Load() = 0;
    virtual bool IsAdReady() const = 0;
    // Shows the loaded ad without a placement name.
    virtual void Show() = 0;
};

class AdsProvider {
  public:
    virtual ~AdsProvider() = default;
    virtual void SubscribeInit(std::function<void()> initialised, std::function<void(std::string error)> failed) = 0;
    // Whether the player allowed personalised adverts.
    virtual void SetConsent(bool personalised) = 0;
    // Starts the network with the game's app key and no user id.
    virtual void Init(const std::string& appKey) = 0;
    virtual std::unique_ptr<RewardedAd> CreateRewarded(const std::string& unitId) = 0;
    virtual void SetPaused(bool paused) = 0;
};

// A desktop has no ad network: starting it fails, so no advert ever loads.
std::unique_ptr<AdsProvider> DesktopAdsProvider();

}  // namespace online
