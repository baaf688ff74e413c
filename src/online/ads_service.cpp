#include "online/ads_service.h"

namespace online {

void AdsService::ShowRewarded(const std::function<void()>&, const std::function<void(std::string)>& onFail) {
    if (onFail) onFail("Ad not ready yet, try again in a moment");
}

}  // namespace online
