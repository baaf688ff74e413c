/*
 * Runs the sign-in screens and the follow-up to each outcome: Google or e-mail sign-in, choosing
 * or replacing a commander name, offline play, and the choice between two copies of progress. The
 * constructor builds the screens hidden; later calls fill in their texts and show them. Both ways
 * of signing in meet in SignedInAs, which asks for a name if the account needs one and otherwise
 * ends in SignedIn, where the title, the level behind it and the inbox are brought up to date.
 * Server answers arrive in callbacks that hold this object's pointer, so it must outlive any
 * pending request.
 */
#include "menus/sign_in_screens.h"

#include "engine/text.h"
#include "engine/ui/font.h"
#include "engine/utf8.h"
#include "menus/legal_documents.h"
#include "online/email_address.h"
#include "progression/market_assets.h"
#include "presentation/ambient_motion.h"

namespace menus {

using engine::ui::TextAnchor;
using engine::Vec2;
using presentation::Color;
using presentation::Palette;
using presentation::UIKit;

namespace {

// Positions are measured from the middle of the panel's top edge, so a more negative y lies
// further down the panel.
constexpr Vec2 Top{0.5f, 1};
constexpr Color Dim{0.2f, 0.45f, 0.65f, 0.55f};
// Other players would see empty boxes where the game's font has no letter.
constexpr const char* UnshownName = "The game cannot show some of those characters. Use letters, digits and signs";

void PlaceButton(const UIKit::ButtonRef& button, Vec2 pos, Vec2 size) {
    UIKit::Place(button.Background->GetNode(), Top, pos, size);
}

void Show(const UIKit::ButtonRef& button, bool shown) {
    button.Background->GetNode()->SetActive(shown);
}

engine::ui::Text* StatusLine(engine::ui::Node* panel, int size, float height, float y) {
    auto* status = UIKit::Text("Status", panel, "", size, Palette::Coral, TextAnchor::MiddleCenter, false, false);
    UIKit::BottomStrip(status->GetNode(), height, y);
    return status;
}

// The 20-character limit of both name screens is set here, in the field. TypedName checks only the
// lower bound, so another name field would need this limit as well.
engine::ui::InputField* NameBox(engine::ui::Node* panel, const char* placeholder, Vec2 pos) {
    auto* field = UIKit::Input("Name", panel, "", placeholder, 38);
    field->CharacterLimit = 20;
    UIKit::Place(field->GetNode(), Top, pos, {840, 96});
    return field;
}

// A name as the player typed it, without the blanks around it; fewer than 2 characters is no name.
std::optional<std::string> TypedName(const engine::ui::InputField* field) {
    // Blanks go first so they cannot make up the length: " A " becomes "A", which is 1 character
    // and no name. Code points are counted rather than bytes, because one accented letter can take
    // two bytes in UTF-8 and would pass alone.
    std::string name = engine::Trim(field->GetText());
    if (engine::CodePointCount(name) < 2) return std::nullopt;
    return name;
}

}  // namespace

// Builds all five screens up front, so the show methods can set texts and fields without checking
// that they exist. All of them end up hidden, and what appears first is left to ShowAtStart or
// StartConnect.
SignInScreens::SignInScreens(presentation::ScreenFramework& screens, battle::GameController& game,
                             progression::SaveData& save, online::OnlineServices& net, SignInLinks links)
    : screens(screens), game(game), save(save), net(net), links(std::move(links)) {
    BuildLogin();
    BuildEmailLogin();
    BuildChooseName();
    BuildRename();
    BuildChoice();
    for (presentation::Screen screen : {loginScreen, emailScreen, nameScreen, renameScreen, choiceScreen})
        presentation::ScreenFramework::HideInstant(screen);
}

void SignInScreens::BuildLogin() {
    loginScreen = screens.MakeScreen("Login", Dim);
    engine::ui::Node* panel = screens.Modal(loginScreen, "Welcome, Commander!", Palette::Leaf, 1320, false).Panel;

    auto* intro = UIKit::Text("Intro", panel,
                              "Sign in with Google, or with your email. Your commander, progress, ranks and trades "
                              "stay with your account, on any phone.",
                              32, Palette::Ink, TextAnchor::UpperCenter, false, false);
    // The pivot {0.5, 1} makes y the top edge of the text: it starts 170 below the panel's top
    // and, being 130 high, ends at 300. Longer text therefore needs more height here, and the
    // buttons below it moved down.
    UIKit::Place(intro->GetNode(), Top, {0, -170}, {840, 130}, {0.5f, 1});

    UIKit::ButtonRef google = UIKit::Button("Sign in with Google", panel, Palette::Sky, [this] { SignIn(); }, 44);
    PlaceButton(google, {0, -390}, {760, 130});
    google.Background->GetNode()->AddComponent<presentation::Breathe>();
    PlaceButton(UIKit::Button("Sign in with email", panel, Palette::Grape, [this] { ShowEmailLogin(); }, 40),
                {0, -540}, {760, 120});

    auto* info = UIKit::Text(
        "Info", panel,
        std::string("By signing in you agree to the Terms of Service and the Privacy Policy. Your email (from Google, "
                    "or checked with a code we email you), your device ID, device type, system, language, time "
                    "zone, country and IP address are kept on the Brakmoor server for your account, leaderboards, "
                    "Market trades, cloud save and to stop cheating. Your email is never shown to other players. "
                    "Rewarded ads are provided by ") +
            LegalDocuments::AdProvider() + ".",
        25, Palette::InkSoft, TextAnchor::UpperLeft, false, false);
    UIKit::Place(info->GetNode(), Top, {0, -650}, {840, 230}, {0.5f, 1});

    PlaceButton(UIKit::Button("Privacy Policy", panel, Palette::Grape, [this] { Run(links.ShowPolicy); }, 30),
                {-215, -940}, {410, 96});
    PlaceButton(UIKit::Button("Terms of Service", panel, Palette::Grape, [this] { Run(links.ShowTerms); }, 30),
                {215, -940}, {410, 96});

    // Offline play is always one tap away: the game is playable against bots without any account.
    loginOffline = UIKit::Button("Play offline against bots", panel, Palette::GoldDeep, [this] { PlayOffline(); }, 30);
    PlaceButton(loginOffline, {0, -1060}, {560, 96});

    loginStatus = StatusLine(panel, 30, 80, 30);
}

// Holds the widgets of both stages, entering the address and entering the code, on one panel.
// EmailStage decides which of them can be seen.
void SignInScreens::BuildEmailLogin() {
    emailScreen = screens.MakeScreen("EmailLogin", Dim);
    engine::ui::Node* panel = screens.Modal(emailScreen, "Sign in with email", Palette::Grape, 1180, false).Panel;

    emailInfo = UIKit::Text("Info", panel, "", 30, Palette::Ink, TextAnchor::UpperCenter, false, false);
    emailInfo->SupportRichText = true;
    UIKit::Place(emailInfo->GetNode(), Top, {0, -170}, {840, 170}, {0.5f, 1});

    emailField = UIKit::Input("Email", panel, "", ExampleEmail, 38);
    emailField->ContentType = engine::ui::ContentType::EmailAddress;
    // The field stops at the same length constant that the online code defines for addresses, so
    // the two limits cannot drift apart.
    emailField->CharacterLimit = static_cast<int>(online::EmailMaxLength);
    UIKit::Place(emailField->GetNode(), Top, {0, -380}, {840, 96});

    codeField = UIKit::Input("Code", panel, "", "6-digit code", 38);
    codeField->ContentType = engine::ui::ContentType::IntegerNumber;
    codeField->CharacterLimit = 6;
    UIKit::Place(codeField->GetNode(), Top, {0, -500}, {840, 96});

    // This button shares its space with the code field: their centres are only 20 apart. That
    // works because EmailStage never shows both at once.
    emailSendBtn = UIKit::Button("Send code", panel, Palette::Leaf, [this] { SendEmailCode(); }, 40);
    PlaceButton(emailSendBtn, {0, -520}, {620, 120});
    emailVerifyBtn = UIKit::Button("Verify and sign in", panel, Palette::Leaf, [this] { VerifyEmailCode(); }, 40);
    PlaceButton(emailVerifyBtn, {0, -650}, {620, 120});
    // Uses the same method as the first sending. The address field is locked at this stage but
    // keeps its text, so the new code goes to the address still shown there.
    emailResendBtn = UIKit::Button("Send a new code", panel, Palette::Sky, [this] { SendEmailCode(); }, 30);
    PlaceButton(emailResendBtn, {-215, -800}, {410, 96});
    // Going back a stage leaves the typed address in place, so a typing mistake can be corrected
    // without starting again.
    emailChangeBtn = UIKit::Button("Change email", panel, Palette::GoldDeep, [this] { EmailStage(false); }, 30);
    PlaceButton(emailChangeBtn, {215, -800}, {410, 96});
    PlaceButton(UIKit::Button(
                    "Back", panel, Palette::Coral,
                    [this] {
                        screens.Hide(emailScreen);
                        ShowLogin("");
                    },
                    30),
                {-215, -930}, {410, 96});
    PlaceButton(UIKit::Button(
                    "Play offline", panel, Palette::GoldDeep,
                    [this] {
                        screens.Hide(emailScreen);
                        // PlayOffline also hides the sign-in screen, which ShowEmailLogin has
                        // already hidden on the way here; the e-mail screen has to be hidden
                        // separately.
                        PlayOffline();
                    },
                    30),
                {215, -930}, {410, 96});

    emailStatus = StatusLine(panel, 28, 80, 30);
    // Must come last, because it touches the fields, the buttons, the info text and the status
    // line created above.
    EmailStage(false);
}

// There is no way back on this panel: it closes only when SaveChosenName gets a free name.
void SignInScreens::BuildChooseName() {
    nameScreen = screens.MakeScreen("ChooseName", Dim);
    engine::ui::Node* panel = screens.Modal(nameScreen, "Choose your name", Palette::Leaf, 760, false).Panel;
    nameInfo = UIKit::Text("Info", panel, "", 30, Palette::Ink, TextAnchor::UpperCenter, false, false);
    nameInfo->SupportRichText = true;
    UIKit::Place(nameInfo->GetNode(), Top, {0, -230}, {840, 150});
    nameField = NameBox(panel, "Your commander name", {0, -380});
    PlaceButton(UIKit::Button("Continue", panel, Palette::Leaf, [this] { SaveChosenName(); }, 42), {0, -530},
                {560, 120});
    nameStatus = StatusLine(panel, 30, 70, 20);
}

void SignInScreens::BuildRename() {
    renameScreen = screens.MakeScreen("Rename", Dim);
    engine::ui::Node* panel = screens.Modal(renameScreen, "Name taken", Palette::Coral, 720, false).Panel;
    renameInfo = UIKit::Text("Info", panel, "", 32, Palette::Ink, TextAnchor::UpperCenter, false, false);
    renameInfo->SupportRichText = true;
    UIKit::Place(renameInfo->GetNode(), Top, {0, -230}, {840, 150});
    renameField = NameBox(panel, "A different commander name", {0, -360});
    PlaceButton(UIKit::Button("Save name", panel, Palette::Leaf, [this] { SaveRename(); }, 40), {0, -500},
                {560, 120});
    renameStatus = StatusLine(panel, 30, 70, 20);
}

// The two buttons differ only in the flag they pass to Choose: true keeps the device's copy, false
// the account's.
void SignInScreens::BuildChoice() {
    choiceScreen = screens.MakeScreen("ChooseProgress", Dim);
    engine::ui::Node* panel =
        screens.Modal(choiceScreen, "Which progress do you keep?", Palette::GoldDeep, 980, false).Panel;
    choiceInfo = UIKit::Text("Info", panel, "", 30, Palette::Ink, TextAnchor::UpperLeft, false, false);
    choiceInfo->SupportRichText = true;
    UIKit::Place(choiceInfo->GetNode(), Top, {0, -170}, {840, 470}, {0.5f, 1});
    keepDeviceBtn = UIKit::Button("Keep this device's", panel, Palette::Leaf, [this] { Choose(true); }, 36);
    PlaceButton(keepDeviceBtn, {0, -680}, {700, 110});
    keepAccountBtn = UIKit::Button("Keep the account's", panel, Palette::Sky, [this] { Choose(false); }, 36);
    PlaceButton(keepAccountBtn, {0, -815}, {700, 110});
}

// Shows the sign-in screen without a transition, and only to a player who is not signed in. The
// signed-in case belongs to StartConnect, which does nothing for the others, so the two can both
// be called at start.
void SignInScreens::ShowAtStart() {
    if (net.Client.SignedIn()) return;
    loginStatus->Value = "";
    presentation::ScreenFramework::ShowInstant(loginScreen);
    // Being the last sibling puts the screen above the others, and FrontScreen uses the same order
    // to find the one in front.
    loginScreen->GetNode()->SetAsLastSibling();
}

// The message replaces whatever the status line said before; an empty one clears an old error.
void SignInScreens::ShowLogin(const std::string& message) {
    loginStatus->Value = message;
    screens.Show(loginScreen);
}

void SignInScreens::PlayOffline() {
    screens.Hide(loginScreen);
    Toast("Playing offline. Sign in from Online & Settings when you are connected", Palette::GoldDeep);
}

// Several screens can be shown at once, so the one with the highest sibling index wins: with
// sign-in at 3 and the progress question at 5, the question is in front. Returns null when none of
// the three is shown. The two name screens are not candidates, so Escape does not act on them.
presentation::Screen SignInScreens::FrontScreen() const {
    presentation::Screen front = nullptr;
    for (presentation::Screen screen : {loginScreen, emailScreen, choiceScreen})
        if (presentation::ScreenFramework::IsShown(screen) &&
            (!front || screen->GetNode()->SiblingIndex() > front->GetNode()->SiblingIndex()))
            front = screen;
    return front;
}

// Steps back one level at a time: from e-mail to the sign-in screen, and from there to offline
// play. With no front screen it does nothing.
void SignInScreens::Escape() {
    presentation::Screen front = FrontScreen();
    if (front == emailScreen) {
        screens.Hide(emailScreen);
        ShowLogin("");
    } else if (front == loginScreen) {
        PlayOffline();
    }
    // The progress question has no way around it: either answer keeps something, no answer keeps both waiting.
}

// ---- Google ----

void SignInScreens::SignIn() {
    loginStatus->Value = "Signing in...";
    net.Accounts.SignIn(
        [this](bool needsName) {
            // The screen is hidden only on success. After a failure it stays up with its status
            // line, and the player can try again or pick another way in.
            screens.Hide(loginScreen);
            SignedInAs(needsName);
        },
        [this](const std::string& why) {
            // Closing the account picker is no failure to report.
            loginStatus->Value = why == "cancelled" ? "" : why;
        });
}

// ---- e-mail ----

void SignInScreens::ShowEmailLogin() {
    // Starts from a clean form each time, so neither an address nor a code from an earlier attempt
    // is left over.
    screens.Hide(loginScreen);
    emailField->SetText("");
    codeField->SetText("");
    EmailStage(false);
    screens.Show(emailScreen);
}

// Switches the e-mail screen between entering the address (false) and entering the code (true). It
// clears the status line, so a caller with something to report must write it afterwards, as
// SendEmailCode does with "Code sent!". For true, emailSentTo must already be set, because the
// info text names it.
void SignInScreens::EmailStage(bool codeSent) {
    emailStatus->Value = "";
    // The address is locked while a code is awaited, so the one on display stays the one that the
    // code was sent to. "Change email" unlocks it.
    emailField->Interactable = !codeSent;
    codeField->GetNode()->SetActive(codeSent);
    // A newly sent code makes the typed one pointless, so the field is emptied after a resend too.
    if (codeSent) codeField->SetText("");
    Show(emailSendBtn, !codeSent);
    Show(emailVerifyBtn, codeSent);
    Show(emailResendBtn, codeSent);
    Show(emailChangeBtn, codeSent);
    emailInfo->Value = codeSent ? "We sent a 6-digit code to\n<b>" + emailSentTo +
                                      "</b>\nIt works for 10 minutes. Check your spam folder too."
                                : "Use any email address except Gmail (Gmail uses Sign in with Google). We email you "
                                  "a code to check it is yours.";
}

void SignInScreens::SendEmailCode() {
    std::string why;
    // CleanEmail either returns the address to use or fills in why with the reason, which is shown
    // as it is. In that case nothing is sent and the stage does not change.
    auto address = online::CleanEmail(emailField->GetText(), why);
    if (!address) {
        emailStatus->Value = why;
        return;
    }
    emailStatus->Value = "Sending the code...";
    emailStatus->Color = Palette::InkSoft;
    net.Accounts.EmailSendCode(
        *address,
        [this, sentTo = *address] {
            // The address is remembered only once the sending has succeeded, and before EmailStage
            // builds its text from it. If a resend fails, the screen stays at the code stage and
            // emailSentTo keeps its earlier value.
            emailSentTo = sentTo;
            EmailStage(true);
            emailStatus->Value = "Code sent!";
            emailStatus->Color = Palette::Leaf;
        },
        [this](const std::string& why) {
            emailStatus->Value = why;
            emailStatus->Color = Palette::Coral;
        });
}

void SignInScreens::VerifyEmailCode() {
    emailStatus->Value = "Checking the code...";
    emailStatus->Color = Palette::InkSoft;
    // Checks the code against emailSentTo, the address the last successful sending used, and not
    // against the text in the address field.
    net.Accounts.EmailVerify(
        emailSentTo, codeField->GetText(),
        [this](bool needsName) {
            screens.Hide(emailScreen);
            SignedInAs(needsName);
        },
        [this](const std::string& why) {
            emailStatus->Value = why;
            emailStatus->Color = Palette::Coral;
        });
}

// ---- outcomes ----

void SignInScreens::SignedInAs(bool needsName) {
    // A nameless account goes through the name screen first and reaches SignedIn from
    // SaveChosenName, so the welcome and the inbox wait until there is a name.
    if (needsName)
        ShowChooseName();
    else
        SignedIn("Welcome back, " + save.playerName + "!");
}

// The common end of every sign-in. The save must already hold the account's data, because the
// title name is read from it and the level is rebuilt from the progress. The title is refreshed
// after both, and the toast comes last.
void SignInScreens::SignedIn(const std::string& welcome) {
    if (links.SetTitleName) links.SetTitleName(save.playerName);
    RebuildLevelBehindTitle();
    Run(links.RefreshTitle);
    Run(links.ClaimInbox);
    Toast(welcome, Palette::Leaf);
}

void SignInScreens::RebuildLevelBehindTitle() {
    // The island behind the title follows the progress just loaded; a battle under way is left alone.
    if (game.State != battle::GameState::Playing && game.State != battle::GameState::Paused) game.BuildLevel();
}

// Reconnects a player who was already signed in at start. The outcomes are a working connection, a
// sign-in that no longer holds, and a server out of reach.
void SignInScreens::StartConnect() {
    if (!net.Client.SignedIn()) return;  // the sign-in screen is already up
    net.Connection.Connect([this](bool ok) {
        if (ok) {
            // The player may have left before choosing a name. The run, the title and the inbox
            // are skipped here; SignedIn handles the last two once a name has been chosen.
            if (!save.HasName()) {
                ShowChooseName();
                return;
            }
            net.Sync.SubmitRun();
            Run(links.RefreshTitle);
            Run(links.ClaimInbox);
        } else if (!net.Client.SignedIn()) {
            // SignedIn is asked again after the failure because the attempt itself can end the
            // sign-in. Only then is the player sent to the sign-in screen; if the sign-in still
            // stands, a toast is enough.
            ShowLogin("Please sign in again");
        } else {
            Toast("The game server is not reachable, so you play offline for now", Palette::GoldDeep);
        }
    });
}

void SignInScreens::ShowChooseName() {
    nameInfo->Value = "Signed in as <b>" + save.email +
                      "</b>.\nChoose your commander name. Other players see it on the ranks. <b>It can't be "
                      "changed later.</b>";
    nameField->SetText("");
    nameStatus->Value = "";
    screens.Show(nameScreen);
}

// Checks the length and the letters locally before asking the server. Unlike SaveRename it does
// not write the name to the save itself, and a refused name leaves the screen open with the typed
// text for another try.
void SignInScreens::SaveChosenName() {
    auto name = TypedName(nameField);
    if (!name) {
        nameStatus->Value = "Enter a name of 2 to 20 letters";
        return;
    }
    if (!engine::ui::Fonts::Instance().CanShow(*name)) {
        nameStatus->Value = UnshownName;
        return;
    }
    nameStatus->Value = "Checking the name...";
    // The name is copied into the callback because the local variable is gone by the time a later
    // answer arrives.
    net.Accounts.ChooseName(*name, [this, chosen = *name](bool free) {
        if (free) {
            screens.Hide(nameScreen);
            SignedIn("Welcome, " + chosen + "!");
        } else {
            nameStatus->Value = "\"" + chosen + "\" is already used by another commander. Choose another name.";
        }
    });
}

// Opens with an empty field rather than the refused name, which is quoted in the text above
// instead.
void SignInScreens::ShowRename(const std::string& taken) {
    renameInfo->Value = "<b>\"" + taken + "\"</b> is already used by another commander.\nPlease choose a different name.";
    renameField->SetText("");
    renameStatus->Value = "";
    screens.Show(renameScreen);
}

void SignInScreens::SaveRename() {
    auto name = TypedName(renameField);
    if (!name) {
        renameStatus->Value = "Enter a name (2 to 20 letters)";
        return;
    }
    if (!engine::ui::Fonts::Instance().CanShow(*name)) {
        renameStatus->Value = UnshownName;
        return;
    }
    renameStatus->Value = "Checking...";
    // Stored before the server answers: a refusal brings this screen back with the refused name.
    save.playerName = *name;
    save.Save();
    if (links.SetTitleName) links.SetTitleName(*name);
    net.Profile.Send([this, chosen = *name](bool free) {
        if (!free) return;  // NameTaken has shown this screen again
        screens.Hide(renameScreen);
        // The run and the cloud save go out only after the name was accepted, so neither is sent
        // from here under a refused one.
        net.Sync.SubmitRun();
        net.Sync.CloudSave();
        Toast("You are now " + chosen, Palette::Leaf);
    });
}

// Call it after the loaded progress is in the save: the name, the level and the points in the
// toast are all read from there.
void SignInScreens::OnProgressRestored() {
    if (links.SetTitleName) links.SetTitleName(save.playerName);
    RebuildLevelBehindTitle();
    Run(links.RefreshTitle);
    Toast("Your saved progress was loaded: level " + std::to_string(save.level) + ", " +
              std::to_string(save.totalPoints) + " lifetime points",
          Palette::Leaf);
}

// Reads the figures from the save, so it must run after the choice has been applied. Only a merge
// changes what this device holds, so only then are the level and the title redone; when the
// device's copy was kept, a toast is enough.
void SignInScreens::OnProgressKept(online::ProgressChoice choice) {
    const std::string figures =
        "level " + std::to_string(save.level) + ", " + std::to_string(save.totalPoints) + " lifetime points";
    if (choice == online::ProgressChoice::Merged) {
        RebuildLevelBehindTitle();
        Run(links.RefreshTitle);
        Toast("Your progress on this device and on your account were joined: " + figures, Palette::Leaf);
    } else {
        Toast("This device's progress was kept and saved to your account: " + figures, Palette::Leaf);
    }
}

namespace {

// Level, points and items of one copy, as the progress question lists them.
std::string Summary(const char* whose, const progression::SaveData& save) {
    // Sums copies, not kinds: three of one banner and one relic make 4 items. The prefix of the id
    // decides the group, and an id with none of these prefixes is left out, so a new kind of asset
    // needs a branch here to be listed.
    int heroes = 0, shards = 0, items = 0;
    for (const std::string& id : progression::MarketAssets::All()) {
        const int count = progression::MarketAssets::Count(save, id);
        if (id.starts_with("hero_")) heroes += count;
        else if (id.starts_with("shard_")) shards += count;
        else if (id.starts_with("banner_") || id.starts_with("relic_")) items += count;
    }
    return std::string("<b>") + whose + "</b>\nLevel " + std::to_string(save.level) + ", " +
           std::to_string(save.totalPoints) + " lifetime points, " + std::to_string(save.points) +
           " to spend\n" + std::to_string(heroes) + " heroes, " + std::to_string(shards) + " hero shards, " +
           std::to_string(items) + " banners and relics";
}

}  // namespace

// Asks the player to pick a copy and passes the answer on later through the callback. Both saves
// are read only while the text is built, so they need not live until the tap. There is a single
// slot for the callback, so ask one question at a time.
void SignInScreens::AskWhichProgress(const progression::SaveData& device, const progression::SaveData& account,
                                     std::function<void(bool keepDevice)> answer) {
    choose = std::move(answer);
    choiceInfo->Value = "This device and your account each hold progress the other lacks. Keep one of them; "
                        "the other is replaced.\n\n" +
                        Summary("This device", device) + "\n\n" + Summary("Your account", account);
    screens.Show(choiceScreen);
}

void SignInScreens::Choose(bool keepDevice) {
    screens.Hide(choiceScreen);
    // The callback is taken out and the slot cleared before the call, so a second tap finds
    // nothing to run and the callback may itself ask a new question without having it wiped. The
    // explicit nullptr matters, because a moved-from std::function is not guaranteed to be empty.
    auto answer = std::move(choose);
    choose = nullptr;
    if (answer) answer(keepDevice);
}

void SignInScreens::Toast(const std::string& message, Color colour) {
    if (links.Toast) links.Toast(message, colour);
}

// Calling an empty std::function throws std::bad_function_call, so links without arguments go
// through this check. Links that take arguments are tested where they are called.
void SignInScreens::Run(const std::function<void()>& link) {
    if (link) link();
}

}  // namespace menus
