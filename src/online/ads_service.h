#pragma once
#include <functional>
#include <string>

namespace online {

// Rewarded adverts as a game without an ad SDK sees them: none is ever loaded and no consent
// question is needed, so Rally Call falls back to its free allowance.
class AdsService {
  public:
    // A rewarded ad is loaded and can be shown.
    bool IsReady() const { return false; }
    // The consent question must be asked before ads start.
    bool NeedsConsent() const { return false; }
    // Shows the loaded ad; with none loaded, onFail says so and no reward is given.
    void ShowRewarded(const std::function<void()>& onReward, const std::function<void(std::string)>& onFail);
};

}  // namespace online
