/*
 * Asks whether ads may be personalised and hands the answer to the ads service. The constructor
 * builds the dialog and leaves it hidden; a routine started at start-up waits a frame and shows it
 * if the service still needs consent. Both buttons end in Answer, which passes on the choice and
 * hides the screen.
 */
#include "menus/ads_consent_screen.h"

#include "engine/device.h"
#include "menus/legal_documents.h"

namespace menus {

using presentation::Palette;
using presentation::UIKit;

// The framework and the ads service are held by reference and must outlive this screen.
AdsConsentScreen::AdsConsentScreen(presentation::ScreenFramework& screens, online::AdsService& ads)
    : screens(screens), ads(ads) {
    screen = screens.MakeScreen("AdsConsent", {0, 0, 0, 0.55f});
    engine::ui::Node* panel = screens.Modal(screen, "Ads and your privacy", Palette::Grape, 900, false).Panel;

    auto* info = UIKit::Text("Info", panel,
                             ConsentText(LegalDocuments::AdProvider(), engine::DeviceType() == "Handheld"),
                             32, Palette::Ink, engine::ui::TextAnchor::UpperLeft, false, false);
    UIKit::Place(info->GetNode(), {0.5f, 1}, {0, -170}, {860, 460}, {0.5f, 1});

    UIKit::ButtonRef yes =
        UIKit::Button("Yes, personalised ads", panel, Palette::Leaf, [this] { Answer(true); }, 34);
    UIKit::Place(yes.Background->GetNode(), {0.5f, 0}, {0, 230}, {760, 110});
    UIKit::ButtonRef no =
        UIKit::Button("No, non-personalised ads", panel, Palette::Coral, [this] { Answer(false); }, 34);
    UIKit::Place(no.Background->GetNode(), {0.5f, 0}, {0, 90}, {760, 110});

    presentation::ScreenFramework::HideInstant(screen);
}

AdsConsentScreen::~AdsConsentScreen() {
    // The waiting routine uses this object's members when it resumes, so it must not run on after
    // the object is gone.
    asking.Stop();
}

// Depends on its two arguments alone, so the text for either kind of device can be made without
// building a screen.
std::string AdsConsentScreen::ConsentText(const std::string& adProvider, bool handheld) {
    // The desktop game has no ad network; it asks all the same, as a phone does, so it says what the
    // answer does there.
    return std::string("Brakmoor is free. ") + (handheld ? "" : "On a phone, ") +
           "Rally Call can show a short ad that you choose to watch.\n\nMay our ad partner " + adProvider +
           " use your device's advertising ID to show ads that suit you? If you say no, you still get ads, "
           "but "
           "they are not personalised.\n\n" +
           (handheld ? "You can reset your advertising ID or opt out of personalised ads at any time in your "
                       "phone's settings."
                     : "The desktop game shows no adverts and sends nothing to the ad partner: your answer "
                       "is kept on your computer and changes nothing here.");
}

void AdsConsentScreen::AskAdsConsentIfNeeded() {
    // The handle is kept for the destructor, which stops the routine through it.
    asking = engine::Routines().Start(AskOneFrameLater(), "ads consent");
}

engine::Routine AdsConsentScreen::AskOneFrameLater() {
    // The sign-in screen goes up during start-up; the question has to come in front of it.
    co_await engine::NextFrame();
    // The service is asked after the wait, so what counts is its state at the moment the screen
    // would go up.
    if (ads.NeedsConsent()) screens.Show(screen);
}

void AdsConsentScreen::Answer(bool personalised) {
    ads.SetConsent(personalised);
    screens.Hide(screen);
}

}  // namespace menus
