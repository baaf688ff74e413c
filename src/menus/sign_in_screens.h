#pragma once
#include <functional>
#include <string>

#include "battle/game_controller.h"
#include "engine/ui/input_field.h"
#include "engine/ui/text.h"
#include "online/online_services.h"
#include "presentation/screens/screen_framework.h"
#include "presentation/ui_kit.h"
#include "progression/save_data.h"

namespace menus {

// What the sign-in screens reach outside themselves; the interface wires them. Unset links do nothing.
struct SignInLinks {
    std::function<void()> RefreshTitle;
    // Writes the title card's commander name.
    std::function<void(const std::string& name)> SetTitleName;
    // Collects the payments and items the server holds for the player.
    std::function<void()> ClaimInbox;
    std::function<void()> ShowPolicy;
    std::function<void()> ShowTerms;
    std::function<void(const std::string& message, presentation::Color colour)> Toast;
};

// The four screens that bring a player from signed out to online with a commander name (sign-in, e-mail
// code, choose name, rename after a clash), and the glue of their outcomes. All server work is the
// server client's; these screens own the texts, the checks made before calling it, and which screen
// follows which outcome.
class SignInScreens {
  public:
    // The example address of the e-mail box.
    static constexpr const char* ExampleEmail = "you@example.com";

    SignInScreens(presentation::ScreenFramework& screens, battle::GameController& game, progression::SaveData& save,
                  online::OnlineServices& net, SignInLinks links);

    // Built hidden. At start-up: the sign-in screen over the title when nobody is signed in.
    void ShowAtStart();
    // The sign-in screen with `message` in its status line, in front of every other screen.
    void ShowLogin(const std::string& message);
    // The first connection at start-up: resumes a stored sign-in, or leaves the sign-in screen up.
    void StartConnect();
    void ShowChooseName();
    void ShowRename(const std::string& taken);
    void OnProgressRestored();
    // This device's progress was kept (Device) or joined with the account's (Merged).
    void OnProgressKept(online::ProgressChoice choice);
    // Each copy holds progress the other lacks: both are shown and the player's answer goes to choose.
    void AskWhichProgress(const progression::SaveData& device, const progression::SaveData& account,
                          std::function<void(bool keepDevice)> choose);
    // The front-most sign-in screen that Escape or Back acts on (sign-in, e-mail, progress question),
    // or none when none is shown.
    presentation::Screen FrontScreen() const;
    // Escape or Back: the e-mail screen goes back, the sign-in screen plays offline, the progress
    // question waits for its answer.
    void Escape();

    // ---- the parts, for the interface and tests ----
    presentation::Screen LoginScreen() const { return loginScreen; }
    presentation::Screen EmailScreen() const { return emailScreen; }
    presentation::Screen NameScreen() const { return nameScreen; }
    presentation::Screen RenameScreen() const { return renameScreen; }
    presentation::Screen ChoiceScreen() const { return choiceScreen; }
    engine::ui::Text* ChoiceInfo() const { return choiceInfo; }
    const presentation::UIKit::ButtonRef& KeepDeviceButton() const { return keepDeviceBtn; }
    const presentation::UIKit::ButtonRef& KeepAccountButton() const { return keepAccountBtn; }
    engine::ui::Text* LoginStatus() const { return loginStatus; }
    const presentation::UIKit::ButtonRef& OfflineButton() const { return loginOffline; }
    engine::ui::InputField* EmailField() const { return emailField; }
    engine::ui::InputField* CodeField() const { return codeField; }
    engine::ui::Text* EmailInfo() const { return emailInfo; }
    engine::ui::Text* EmailStatus() const { return emailStatus; }
    const presentation::UIKit::ButtonRef& SendButton() const { return emailSendBtn; }
    const presentation::UIKit::ButtonRef& VerifyButton() const { return emailVerifyBtn; }
    const presentation::UIKit::ButtonRef& ResendButton() const { return emailResendBtn; }
    const presentation::UIKit::ButtonRef& ChangeButton() const { return emailChangeBtn; }
    engine::ui::InputField* NameField() const { return nameField; }
    engine::ui::Text* NameStatus() const { return nameStatus; }
    engine::ui::InputField* RenameField() const { return renameField; }
    engine::ui::Text* RenameStatus() const { return renameStatus; }

  private:
    void BuildLogin();
    void BuildEmailLogin();
    void BuildChooseName();
    void BuildRename();
    void BuildChoice();
    void PlayOffline();
    void Choose(bool keepDevice);
    void SignIn();
    void ShowEmailLogin();
    void EmailStage(bool codeSent);
    void SendEmailCode();
    void VerifyEmailCode();
    void SignedInAs(bool needsName);
    void SignedIn(const std::string& welcome);
    void SaveChosenName();
    void SaveRename();
    void RebuildLevelBehindTitle();
    void Toast(const std::string& message, presentation::Color colour);
    static void Run(const std::function<void()>& link);

    presentation::ScreenFramework& screens;
    battle::GameController& game;
    progression::SaveData& save;
    online::OnlineServices& net;
    SignInLinks links;

    presentation::Screen loginScreen = nullptr, emailScreen = nullptr, nameScreen = nullptr, renameScreen = nullptr;
    engine::ui::Text* loginStatus = nullptr;
    presentation::UIKit::ButtonRef loginOffline;
    engine::ui::InputField *emailField = nullptr, *codeField = nullptr;
    engine::ui::Text *emailInfo = nullptr, *emailStatus = nullptr;
    presentation::UIKit::ButtonRef emailSendBtn, emailVerifyBtn, emailResendBtn, emailChangeBtn;
    std::string emailSentTo;
    engine::ui::InputField* nameField = nullptr;
    engine::ui::Text *nameInfo = nullptr, *nameStatus = nullptr;
    engine::ui::InputField* renameField = nullptr;
    engine::ui::Text *renameInfo = nullptr, *renameStatus = nullptr;
    presentation::Screen choiceScreen = nullptr;
    engine::ui::Text* choiceInfo = nullptr;
    presentation::UIKit::ButtonRef keepDeviceBtn, keepAccountBtn;
    std::function<void(bool)> choose;
};

}  // namespace menus
