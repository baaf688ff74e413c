/*
 * Builds the title page once, in the constructor, and afterwards rewrites its texts and tints and
 * moves its parts between two layouts. The page reads the save and the server client but changes
 * neither; other screens are reached through the links, and a battle starts through the game
 * controller. RefreshTitle writes through the pointers that BuildCard sets, so it runs last in
 * Build. It has to be called again whenever level, points or connection state change. Button
 * handlers capture this, so the object must stay in place while its buttons can be tapped.
 */
#include "menus/title_screen.h"

#include <algorithm>

#include "presentation/ambient_motion.h"
#include "presentation/art.h"
#include "presentation/screens/screen_fit.h"

namespace menus {

using engine::Vec2;
using engine::ui::TextAnchor;
using presentation::Art;
using presentation::Color;
using presentation::Palette;
using presentation::UIKit;

namespace {

constexpr Vec2 Top{0.5f, 1};
constexpr Color White{1, 1, 1, 1};
// Side by side: the logo's and the card's centres across the screen, and the height both need.
constexpr float WideLogoX = 0.27f, WideCardX = 0.73f, WideHeight = 1100;

// A logo word with its outline recoloured and pushed further out than a plain outlined text's.
engine::ui::Node* LogoWord(engine::ui::Node* root, const char* name, const char* word, int size, Color color,
                           const char* outline, Vec2 pos, Vec2 box) {
    // The text must come back with an Outline on its node, because the component is fetched and
    // written straight away.
    auto* text = UIKit::Text(name, root, word, size, color, TextAnchor::MiddleCenter, true, true);
    auto* effect = text->GetNode()->GetComponent<engine::ui::Outline>();
    effect->EffectColor = Palette::Hex(outline);
    effect->EffectDistance = {6, -6};
    return UIKit::Place(text->GetNode(), Top, pos, box);
}

void PlaceButton(const UIKit::ButtonRef& button, Vec2 pos, Vec2 size) {
    UIKit::Place(button.Background->GetNode(), Top, pos, size);
}

}  // namespace

TitleScreen::TitleScreen(presentation::ScreenFramework& screens, battle::GameController& game,
                         progression::SaveData& save, const online::NakamaClient& client, TitleLinks links)
    : screens(screens), game(game), save(save), client(client), links(std::move(links)) {
    // Runs in the body, after the members are set: building already reads the save and the client.
    Build();
}

void TitleScreen::Build() {
    // Fully transparent, so the island shows through, but like every screen it catches all touches.
    screen = screens.MakeScreen("Title", {1, 0.98f, 0.9f, 0});
    engine::ui::Node* root = screen->GetNode();

    auto* sky = UIKit::Image(
        "SkyFade", root, Art::Gradient({0.37f, 0.78f, 0.97f, 0.95f}, {0.37f, 0.78f, 0.97f, 0}, "titlesky"),
        White, false);
    UIKit::TopStrip(sky->GetNode(), 900, 0);

    BuildLogo(root);

    UIKit::ButtonRef help = UIKit::Button(
        "? How to play", root, Palette::Leaf, [this] { Run(links.OpenHelp); }, 30);
    UIKit::Place(help.Background->GetNode(), {1, 1}, {-170, -80}, {300, 90});

    BuildCard(root);
    // Set up after the logo and the card exist, since Arrange moves both. Nothing here adds the
    // ScreenFit; it is expected on the root that MakeScreen returns.
    auto* fit = root->GetComponent<presentation::ScreenFit>();
    fit->WideHeight = WideHeight;
    fit->Arrange = [this](bool wide) { ArrangeSideBySide(wide); };
    RefreshTitle();
}

void TitleScreen::ArrangeSideBySide(bool wide) {
    // Only the horizontal anchor moves, so the heights given in BuildLogo hold in both layouts. On
    // a page 2000 wide the logo centre goes from 1000 to 540. The crown is not in the list because
    // it is a child of the shield and moves with it.
    for (engine::ui::Node* part : logoParts) part->AnchorMin.x = part->AnchorMax.x = wide ? WideLogoX : Top.x;
    if (wide)
        UIKit::Place(card, {WideCardX, 0.5f}, {0, 0}, cardOnPage.Size);
    else
        cardOnPage.ApplyTo(card);
}

void TitleScreen::BuildLogo(engine::ui::Node* root) {
    auto* shield = UIKit::Image("Shield", root, Art::Shield(), White, false);
    shield->PreserveAspect = true;
    logoParts.push_back(UIKit::Place(shield->GetNode(), Top, {0, -190}, {190, 220}));
    shield->GetNode()->AddComponent<presentation::Bob>()->Amplitude = 6;

    auto* crown = UIKit::Image("Crown", shield->GetNode(), Art::Crown(), White, false);
    crown->PreserveAspect = true;
    UIKit::Place(crown->GetNode(), Top, {0, 10}, {130, 100});

    logoParts.push_back(
        LogoWord(root, "Logo1", "BRAK", 150, Palette::Gold, "#B98A45", {0, -420}, {1000, 170}));
    logoParts.push_back(
        LogoWord(root, "Logo2", "MOOR", 170, Palette::Coral, "#A85C57", {0, -570}, {1000, 190}));

    auto* tag = UIKit::Text("Tag", root, "Capture sectors. Topple castles. Rule the islands.", 36, White,
                            TextAnchor::MiddleCenter, true, true);
    logoParts.push_back(UIKit::Place(tag->GetNode(), Top, {0, -690}, {1000, 60}));
}

void TitleScreen::BuildCard(engine::ui::Node* root) {
    card = UIKit::Panel("Card", root, {1, 0.99f, 0.95f, 0.96f})->GetNode();
    UIKit::Place(card, {0.5f, 0}, {0, 60}, {900, 940}, {0.5f, 0});
    // Taken right after placing the card and before any wide layout, so ArrangeSideBySide can
    // restore this exact placement. The wide layout reuses its size too.
    cardOnPage = UIKit::Placement::Of(card);

    titleLevel = UIKit::Text("Lvl", card, "", 44, Palette::Ink, TextAnchor::MiddleCenter, true, false);
    UIKit::TopStrip(titleLevel->GetNode(), 70, 30);
    titlePoints = UIKit::Text("Pts", card, "", 32, Palette::InkSoft, TextAnchor::MiddleCenter, false, false);
    UIKit::TopStrip(titlePoints->GetNode(), 50, 100);

    auto* nameLabel = UIKit::Text("NameLabel", card, "Commander name", 28, Palette::InkSoft,
                                  TextAnchor::LowerLeft, true, false);
    UIKit::Place(nameLabel->GetNode(), Top, {0, -180}, {760, 40});

    // Written only by code (sign-in, rename): the player never types into it.
    titleNameField = UIKit::Input("Name", card, save.playerName, "Sign in to get your commander name", 38);
    titleNameField->Interactable = false;
    titleNameField->CharacterLimit = 20;
    titleNameField->SetTextWithoutNotify(save.playerName);  // again, now within the limit
    UIKit::Place(titleNameField->GetNode(), Top, {0, -250}, {760, 96});

    BuildMenuButtons(card);

    titleNet = UIKit::Text("Net", card, "", 28, Palette::InkSoft, TextAnchor::MiddleCenter, false, false);
    UIKit::BottomStrip(titleNet->GetNode(), 60, 30);
}

void TitleScreen::BuildMenuButtons(engine::ui::Node* card) {
    UIKit::ButtonRef play = UIKit::Button(
        "PLAY\n<size=26>vs bots</size>", card, Palette::Leaf, [this] { Play(); }, 60);
    // The two large buttons are 390 apart and 370 wide, which leaves a gap of 20. The smaller ones
    // below stand 255 apart at a width of 245, leaving 10.
    PlaceButton(play, {-195, -400}, {370, 160});
    play.Background->GetNode()->AddComponent<presentation::Breathe>();

    titleMpBtn = UIKit::Button(
        "MULTIPLAYER\n<size=26>online & friends</size>", card, Palette::Sky,
        [this] { Run(links.OpenMultiplayer); }, 40);
    PlaceButton(titleMpBtn, {195, -400}, {370, 160});

    PlaceButton(UIKit::Button(
                    "Shop", card, Palette::GoldDeep, [this] { Run(links.OpenShop); }, 38, Art::Coin()),
                {-255, -570}, {245, 120});
    PlaceButton(UIKit::Button(
                    "Market", card, Palette::Leaf, [this] { Run(links.OpenMarket); }, 38, Art::Crown()),
                {0, -570}, {245, 120});
    PlaceButton(UIKit::Button(
                    "Ranks", card, Palette::Sky, [this] { Run(links.OpenRanks); }, 38, Art::Star()),
                {255, -570}, {245, 120});
    PlaceButton(UIKit::Button(
                    "Friends", card, Palette::Coral, [this] { Run(links.OpenFriends); }, 38),
                {-255, -720}, {245, 120});
    PlaceButton(UIKit::Button(
                    "Online & Settings", card, Palette::Grape, [this] { Run(links.OpenSettings); }, 40),
                {125, -720}, {505, 120});
}

void TitleScreen::Play() {
    // The name gate comes before Hide, so a refused tap leaves the title shown and starts no
    // battle.
    if (!CommitName(true)) return;  // the choose-name screen is up
    screens.Hide(screen);
    game.BeginPlay();
}

void TitleScreen::Run(const std::function<void()>& link) {
    // Calling an empty std::function throws, so the test is what lets a link stay unset.
    if (link) link();
}

// Fills the status line for one of three cases: signed out, signed in without a connection, or
// online. The name box is left alone, so a changed commander name has to be written to it
// separately.
void TitleScreen::RefreshTitle() {
    titleLevel->Value = "Campaign level " + std::to_string(save.level);
    // The paler tint is only a hint: the button stays tappable offline and still opens its link.
    titleMpBtn.Background->Color = client.Online() ? Palette::Sky : Palette::Lighten(Palette::Sky, 0.5f);
    titlePoints->Value = std::to_string(save.points) + " points to spend   ·   " +
                         std::to_string(save.totalPoints) + " lifetime";
    if (!client.SignedIn()) {
        titleNet->Value =
            "Offline play against bots. Sign in from Online & Settings for multiplayer, the Market and "
            "leaderboards";
        return;
    }
    if (!client.Online()) {
        titleNet->Value = client.Status();  // signed in: why the server is not with us, in the service's words
        return;
    }
    std::string line = client.Status();
    // Without season data the line is just the client's status.
    if (const auto& season = client.Season)
        line += "  ·  " + std::to_string(season->online) + " online  ·  Season " +
                std::to_string(season->season) + ", " + DaysLeft(*season);
    titleNet->Value = line;
}

// Integer division drops the started day: 1,987,199 seconds left is one second short of 23 days
// and gives 22. An end already past is raised to 0 instead of giving a negative count.
std::string TitleScreen::DaysLeft(const records::SeasonInfo& season) {
    // A server that sends no end gives its own count.
    const std::int64_t days = season.ends_at > 0
                                  ? std::max<std::int64_t>(0, season.ends_at - season.now) / 86400
                                  : season.days_left;
    // Also catches a zero or negative count sent by the server.
    if (days < 1) return "less than a day left";
    return std::to_string(days) + (days == 1 ? " day left" : " days left");
}

// The order matters: signed-out players pass before the name is looked at. When a name is missing
// the result is false at once, without waiting for the choose-name screen, so the caller must not
// go on.
bool TitleScreen::CommitName(bool required) {
    if (!client.SignedIn()) return true;  // offline play needs no name
    if (save.HasName()) return true;
    if (!required) return false;
    Run(links.ShowChooseName);
    return false;
}

}  // namespace menus
