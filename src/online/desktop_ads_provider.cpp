// The ad network as a desktop build has it: none.
#include "online/ads_provider.h"

namespace online {

namespace {

class DesktopProvider final : public AdsProvider {
  public:
    void SubscribeInit(std::function<void()>, std::function<void(std::string)> failed) override {
        failed_ = std::move(failed);
    }
    void SetConsent(bool) override {}
    void Init(const std::string&) override {
        if (failed_) failed_("no ad network in the desktop build");
    }
    // Never asked for: the network never starts.
    std::unique_ptr<RewardedAd> CreateRewarded(const std::string&) override { return nullptr; }
    void SetPaused(bool) override {}

  private:
    std::function<void(std::string)> failed_;
};

}  // namespace

std::unique_ptr<AdsProvider> DesktopAdsProvider() {
    return std::make_unique<DesktopProvider>();
}

}  // namespace online
