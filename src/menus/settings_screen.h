#pragma once
#include <functional>
#include <string>

#include "battle/game_controller.h"
#include "engine/ui/text.h"
#include "online/online_services.h"
#include "presentation/screens/screen_framework.h"
#include "presentation/ui_kit.h"
#include "progression/save_data.h"

namespace menus {

// What the settings screen reaches outside itself; the interface wires them. Unset links do nothing.
struct SettingsLinks {
    // The sign-in screen with a status message.
    std::function<void(const std::string& message)> ShowLogin;
    std::function<void()> ShowPolicy;
    std::function<void()> ShowTerms;
    std::function<void()> RefreshTitle;
    // Writes the title card's commander name.
    std::function<void(const std::string& name)> SetTitleName;
    // Collects the payments and items the server holds for the player.
    std::function<void()> ClaimInbox;
    std::function<void(const std::string& message, presentation::Color colour)> Toast;
};

// "Online & Settings": the account as it stands, sign-in or reconnect, sign-out, the sound switch, the
// two documents and account deletion. Sign-out and deletion each take a second tap on the same button.
class SettingsScreen {
  public:
    // The top row's centre below the panel's top, the step between rows and a row's size.
    static constexpr float FirstRowY = -440, RowStep = 135, RowWidth = 840, RowHeight = 110;
    // The two document buttons share a row.
    static constexpr float HalfRowX = 215, HalfRowWidth = 410;

    SettingsScreen(presentation::ScreenFramework& screens, battle::GameController& game, progression::SaveData& save,
                   online::OnlineServices& net, SettingsLinks links);

    // Fills the texts and lays out the buttons for the account as it is now; disarms Sign out.
    void RefreshSettings();

    // ---- the parts, for the interface and tests ----
    presentation::Screen GetScreen() const { return screen; }
    engine::ui::Text* Info() const { return settingsInfo; }
    engine::ui::Text* Status() const { return settingsStatus; }
    const presentation::UIKit::ButtonRef& AccountButton() const { return accountBtn; }
    const presentation::UIKit::ButtonRef& SignOutButton() const { return signOutBtn; }
    const presentation::UIKit::ButtonRef& SoundButton() const { return soundBtn; }
    const presentation::UIKit::ButtonRef& PolicyButton() const { return policyBtn; }
    const presentation::UIKit::ButtonRef& TermsButton() const { return termsBtn; }
    const presentation::UIKit::ButtonRef& DeleteButton() const { return deleteBtn; }

  private:
    void Build();
    void LayOut(bool signedIn, bool online);
    void OnAccount();
    void Reconnect();
    void OnSignOut();
    void OnSound();
    void OnDelete();
    void Deleted();
    // The ends of sign-out and deletion: a fresh island for the reset progress, then the sign-in screen.
    void EndOnSignIn(const std::string& message);
    static std::string SoundLabel(bool on);
    static void Run(const std::function<void()>& link);

    presentation::ScreenFramework& screens;
    battle::GameController& game;
    progression::SaveData& save;
    online::OnlineServices& net;
    SettingsLinks links;

    presentation::Screen screen = nullptr;
    engine::ui::Text *settingsInfo = nullptr, *settingsStatus = nullptr;
    presentation::UIKit::ButtonRef accountBtn, signOutBtn, soundBtn, policyBtn, termsBtn, deleteBtn;
    bool signOutArmed = false;
    // Belongs to the button for the whole run: neither a refresh nor closing the screen disarms it.
    bool deleteArmed = false;
};

}  // namespace menus
