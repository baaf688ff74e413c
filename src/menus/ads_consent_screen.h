#pragma once
#include <string>

#include "engine/routine.h"
#include "online/ads_service.h"
#include "presentation/screens/screen_framework.h"
#include "presentation/ui_kit.h"

namespace menus {

// The one question about adverts, for players in the consent region: may the ad partner personalise
// them? The screen has no close button; only the two answers leave it.
class AdsConsentScreen {
  public:
    AdsConsentScreen(presentation::ScreenFramework& screens, online::AdsService& ads);
    ~AdsConsentScreen();
    AdsConsentScreen(const AdsConsentScreen&) = delete;

    // Started once at start-up: one frame later, the question in front of every other screen when the ad
    // service still needs the answer.
    void AskAdsConsentIfNeeded();

    // The question, with the ad partner's name in it, for a phone or the desktop game.
    static std::string ConsentText(const std::string& adProvider, bool handheld);

    presentation::Screen GetScreen() const { return screen; }

  private:
    engine::Routine AskOneFrameLater();
    void Answer(bool personalised);

    presentation::ScreenFramework& screens;
    online::AdsService& ads;
    presentation::Screen screen = nullptr;
    engine::RoutineHandle asking;
};

}  // namespace menus
