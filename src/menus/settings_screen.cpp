/*
 * Runs the account and sound settings: signing in, reconnecting, signing out, deleting the account
 * and muting. RefreshSettings reads the connection and the save, rewrites the texts and has LayOut
 * stack the buttons that apply. Signing out and deleting take two taps and finish in a callback,
 * and both leave through EndOnSignIn. Other screens are reached through the optional functions in
 * `links`.
 */
#include "menus/settings_screen.h"

#include "menus/legal_documents.h"
#include "presentation/sfx.h"

namespace menus {

using engine::Vec2;
using engine::ui::TextAnchor;
using presentation::Color;
using presentation::Palette;
using presentation::UIKit;

namespace {

constexpr Vec2 Top{0.5f, 1};

// Switches the button on as well as moving it, because LayOut may have hidden it in an earlier
// state.
void Place(const UIKit::ButtonRef& button, Vec2 pos, Vec2 size) {
    button.Background->GetNode()->SetActive(true);
    UIKit::Place(button.Background->GetNode(), Top, pos, size);
}

void Hide(const UIKit::ButtonRef& button) {
    button.Background->GetNode()->SetActive(false);
}

}  // namespace

SettingsScreen::SettingsScreen(presentation::ScreenFramework& screens, battle::GameController& game,
                               progression::SaveData& save, online::OnlineServices& net, SettingsLinks links)
    : screens(screens), game(game), save(save), net(net), links(std::move(links)) {
    // Build comes first: RefreshSettings writes into the texts and labels that it creates.
    Build();
    RefreshSettings();
}

void SettingsScreen::Build() {
    screen = screens.MakeScreen("Settings", {0.2f, 0.45f, 0.65f, 0.45f});
    engine::ui::Node* panel = screens.Modal(screen, "Online & Settings", Palette::Grape, 1310, true).Panel;

    settingsInfo = UIKit::Text("Info", panel, "", 30, Palette::Ink, TextAnchor::UpperCenter, false, false);
    settingsInfo->SupportRichText = true;
    UIKit::Place(settingsInfo->GetNode(), Top, {0, -250}, {840, 200});

    accountBtn = UIKit::Button("Sign in", panel, Palette::Sky, [this] { OnAccount(); }, 36);
    signOutBtn = UIKit::Button("Sign out", panel, Palette::GoldDeep, [this] { OnSignOut(); }, 34);
    soundBtn = UIKit::Button(SoundLabel(save.soundOn), panel, Palette::GoldDeep, [this] { OnSound(); }, 36);
    policyBtn = UIKit::Button("Privacy Policy", panel, Palette::Grape, [this] { Run(links.ShowPolicy); }, 34);
    termsBtn = UIKit::Button("Terms of Service", panel, Palette::Grape, [this] { Run(links.ShowTerms); }, 34);
    deleteBtn = UIKit::Button("Delete my account", panel, Palette::Coral, [this] { OnDelete(); }, 32);

    settingsStatus = UIKit::Text("Status", panel, "", 30, Palette::InkSoft, TextAnchor::MiddleCenter, false, false);
    UIKit::BottomStrip(settingsStatus->GetNode(), 100, 30);
}

// Brings the whole panel in line with the current state. It also disarms both two-tap buttons and
// replaces the status line, so a message that should last has to be set after this call.
void SettingsScreen::RefreshSettings() {
    const bool signedIn = net.Client.SignedIn(), online = net.Client.Online();
    // A sign-in method other than "email" is shown as Google.
    const bool byEmail = save.signInMethod == "email";
    if (!signedIn)
        settingsInfo->Value =
            "<b>Not signed in.</b>\nSign in with Google or email to play online: the Market, leaderboards, "
            "multiplayer, friends and cloud save.";
    else if (online)
        settingsInfo->Value = "<b>Signed in with " + std::string(byEmail ? "email" : "Google") + "</b> as\n" +
                              save.email + (save.HasName() ? "\nCommander: <b>" + save.playerName + "</b>" : "");
    else
        settingsInfo->Value =
            "<b>Signed in</b> as " + save.email + ", but the game server cannot be reached right now.";

    accountBtn.Label->Value = signedIn ? "Reconnect" : "Sign in";
    signOutArmed = false;
    signOutBtn.Label->Value = "Sign out";
    // Like the sign-out, a deletion asks again after a reopen: its warning line has gone.
    deleteArmed = false;
    deleteBtn.Label->Value = "Delete my account";
    // A deletion resets the save, sound switch included.
    soundBtn.Label->Value = SoundLabel(save.soundOn);
    settingsStatus->Value = signedIn ? net.Client.Status() : "";
    LayOut(signedIn, online);
}

// One column from the panel's top: each visible row one step below the last.
void SettingsScreen::LayOut(bool signedIn, bool online) {
    // y moves down one step per visible row, so a hidden button leaves no hole. Signed in and
    // online there is no account button and Sign out comes first; signed in but offline, Reconnect
    // stands above it.
    float y = FirstRowY;
    auto row = [&y](const UIKit::ButtonRef& button) {
        Place(button, {0, y}, {RowWidth, RowHeight});
        y -= RowStep;
    };
    if (signedIn && online)
        Hide(accountBtn);
    else
        row(accountBtn);
    if (signedIn)
        row(signOutBtn);
    else
        Hide(signOutBtn);
    row(soundBtn);
    // The two half-width buttons share one row, so y is lowered once, after both.
    Place(policyBtn, {-HalfRowX, y}, {HalfRowWidth, RowHeight});
    Place(termsBtn, {HalfRowX, y}, {HalfRowWidth, RowHeight});
    y -= RowStep;
    row(deleteBtn);
}

// ---- account ----

void SettingsScreen::OnAccount() {
    // One button with two jobs, matching the label from RefreshSettings: "Sign in" opens the login
    // screen, "Reconnect" tries the stored sign-in again.
    if (!net.Client.SignedIn()) {
        screens.Hide(screen);
        if (links.ShowLogin) links.ShowLogin("");
        return;
    }
    Reconnect();
}

void SettingsScreen::Reconnect() {
    settingsStatus->Value = "Connecting...";
    net.Connection.Connect([this](bool ok) {
        // Refreshed before the result is looked at, so the "Connecting..." line goes in each case.
        // If the attempt failed but the player is still signed in, the panel stays open with the
        // client's status.
        RefreshSettings();
        if (ok) {
            net.Sync.Sync();
            Run(links.ClaimInbox);
            Run(links.RefreshTitle);
            if (links.Toast) links.Toast("You are online!", Palette::Leaf);
        } else if (!net.Client.SignedIn()) {
            // The server refused the stored sign-in.
            screens.Hide(screen);
            if (links.ShowLogin) links.ShowLogin("Please sign in again");
        }
    });
}

// The first tap arms the button and says what will happen to the progress; the second signs out.
// RefreshSettings disarms it.
void SettingsScreen::OnSignOut() {
    if (!signOutArmed) {
        signOutArmed = true;
        signOutBtn.Label->Value = "Tap again to sign out";
        // The offline warning appears just when there is progress the account does not have yet.
        settingsStatus->Value = net.Client.Online() || !net.Sync.HasUnsyncedProgress()
                                    ? "Your progress is saved to your account first"
                                    : "Offline: progress not yet on your account stays on this device and is synced "
                                      "when you sign in to this account again";
        return;
    }
    signOutArmed = false;
    signOutBtn.Label->Value = "Sign out";
    settingsStatus->Value = "Signing out...";
    // Taken before signing out, to compare with the state afterwards. The long message appears
    // when progress is held now and was not before, so progress kept from an earlier time does not
    // set it off.
    const bool keptBefore = net.Sync.HoldsKeptProgress();
    // The address is copied into the callback, so the message can name the account even if the
    // save has changed by then.
    net.Accounts.SignOut([this, keptBefore, account = save.email] {
        // Said plainly when the server did not get everything: where that progress is and when it goes up.
        EndOnSignIn(net.Sync.HoldsKeptProgress() && !keptBefore
                        ? "Signed out. Progress not yet on your account stays on this device until you sign in "
                          "as " + account + " again"
                        : "Signed out");
    });
}

void SettingsScreen::OnDelete() {
    // Deleting needs the server, so the connection is checked on both taps, before the button is
    // armed or the request sent.
    if (!net.Client.Online()) {
        settingsStatus->Value =
            "Sign in and connect first, or email " + LegalDocuments::ContactEmail() + " to delete your account";
        return;
    }
    if (!deleteArmed) {
        deleteArmed = true;
        deleteBtn.Label->Value = "Tap again to delete";
        settingsStatus->Value = "This deletes your account, save, scores and listings for ever";
        return;
    }
    deleteArmed = false;
    deleteBtn.Label->Value = "Delete my account";
    settingsStatus->Value = "Deleting...";
    net.Accounts.DeleteAccount([this] { Deleted(); },
                      [this](const std::string& why) {
                          settingsStatus->Value =
                              "Could not delete: " + why + ". Email " + LegalDocuments::ContactEmail();
                      });
}

void SettingsScreen::Deleted() {
    // Nothing of the deleted account stays on this phone, not even its preferences.
    save.ResetInPlace();
    // The reset may have changed the sound switch, and the running sound setting is a separate
    // value that has to follow it.
    presentation::Sfx::Enabled = save.soundOn;
    EndOnSignIn("Your account and its data were deleted");
}

// The common end of signing out and deleting. The title name is cleared and the level and title
// are renewed before the login screen opens with the message.
void SettingsScreen::EndOnSignIn(const std::string& message) {
    if (links.SetTitleName) links.SetTitleName("");
    game.BuildLevel();
    Run(links.RefreshTitle);
    screens.Hide(screen);
    if (links.ShowLogin) links.ShowLogin(message);
}

// ---- sound ----

void SettingsScreen::OnSound() {
    // The save, the running sound setting and the label change together, and the choice is written
    // at once.
    save.soundOn = !save.soundOn;
    presentation::Sfx::Enabled = save.soundOn;
    save.Save();
    soundBtn.Label->Value = SoundLabel(save.soundOn);
}

std::string SettingsScreen::SoundLabel(bool on) {
    return on ? "Sound: On" : "Sound: Off";
}

// Calling an empty std::function throws, so a link that was not supplied is skipped.
void SettingsScreen::Run(const std::function<void()>& link) {
    if (link) link();
}

}  // namespace menus
