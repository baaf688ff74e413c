/*
 * Builds the end-of-battle dialog once and refills it for each result. ShowResult picks the solo
 * or the online version; both set the title, banner, star, main button and body, then call
 * SubmitRun and show the screen last. The main and Home buttons hide the screen and go on through
 * the game controller, while Shop leaves it up. Menus are reached through the ResultLinks
 * callbacks.
 */
#include "presentation/battle/result_screen.h"

#include <cmath>
#include <cstdio>

#include "presentation/ambient_motion.h"
#include "presentation/art.h"

namespace presentation {

using engine::ui::Node;
using engine::ui::TextAnchor;

namespace {

// An empty std::function throws when called, so the links go through here and an unset one is
// skipped.
void Call(const std::function<void()>& link) {
    if (link) link();
}

}  // namespace

ResultScreen::ResultScreen(ScreenFramework& screens, battle::GameController& game,
                           progression::SaveData& save, ResultLinks links)
    : screens(screens), game(game), save(save), links(std::move(links)) {
    Build();
}

void ResultScreen::Build() {
    screen = screens.MakeScreen("Result", {0.2f, 0.45f, 0.65f, 0.5f});
    auto* panelImage = UIKit::Panel("Panel", screen->GetNode(), Palette::Panel);
    Node* panel = UIKit::Place(panelImage->GetNode(), {0.5f, 0.5f}, {0, 0}, {920, 1080});
    ScreenFramework::FitPanel(screen, panel, 1080);
    banner = UIKit::Image("Banner", panel, Art::Rounded(), Palette::Leaf, false);
    UIKit::TopStrip(banner->GetNode(), 200, 0);
    title = UIKit::Text("Title", banner->GetNode(), "VICTORY!", 96, {1, 1, 1, 1}, TextAnchor::MiddleCenter,
                        true, true);
    UIKit::Stretch(title->GetNode(), 0, 0, 0, 0);
    star = UIKit::Image("Star", panel, Art::Star(), {1, 1, 1, 1}, false);
    UIKit::Place(star->GetNode(), {0.5f, 1}, {0, -300}, {150, 150});
    star->GetNode()->AddComponent<Breathe>();
    body = UIKit::Text("Body", panel, "", 36, Palette::Ink, TextAnchor::UpperCenter, false, false);
    UIKit::Stretch(body->GetNode(), 50, 380, 50, 400);
    BuildButtons(panel);
}

void ResultScreen::BuildButtons(Node* panel) {
    mainBtn = UIKit::Button(
        "Next Level", panel, Palette::Leaf, [this] { OnMain(); }, 52);
    UIKit::Place(mainBtn.Background->GetNode(), {0.5f, 0}, {0, 260}, {760, 150});
    shopBtn = UIKit::Button(
        "Shop", panel, Palette::GoldDeep, [this] { Call(links.OpenShop); }, 40, Art::Coin());
    // The two lower buttons are 370 wide and 390 apart, which leaves a gap of 20 and makes the
    // pair 760 wide, like the main button above.
    UIKit::Place(shopBtn.Background->GetNode(), {0.5f, 0}, {-195, 100}, {370, 120});
    homeBtn = UIKit::Button(
        "Home", panel, Palette::Grape, [this] { OnHome(); }, 40);
    UIKit::Place(homeBtn.Background->GetNode(), {0.5f, 0}, {195, 100}, {370, 120});
}

// Serves both kinds of battle under whatever label SetMainButton last gave the button; the branch
// is chosen at the click, from game.Multiplayer.
void ResultScreen::OnMain() {
    screens.Hide(screen);
    if (!game.Multiplayer) {
        game.BeginPlay();  // the level now prepared: the next one, or the same again
        return;
    }
    // The level is rebuilt and the title shown before the multiplayer link runs, so what that link
    // opens comes after the title.
    game.BuildLevel();
    Call(links.ShowTitle);
    Call(links.OpenMultiplayer);
}

void ResultScreen::OnHome() {
    screens.Hide(screen);
    game.BuildLevel();
    Call(links.ShowTitle);
}

// Reads the outcome from the controller and the save, so both must already hold the finished
// battle's figures.
void ResultScreen::ShowResult() {
    if (game.Multiplayer)
        ShowMatchResult();
    else
        ShowSoloResult();
}

void ResultScreen::ShowSoloResult() {
    const bool defeat = !game.LastResultVictory;
    title->Value = defeat ? "DEFEAT" : "VICTORY!";
    banner->Color = defeat ? Palette::Coral : Palette::Leaf;
    // The star is the victory's: a defeat or a battle cut short shows none.
    star->GetNode()->SetActive(!defeat);
    // The label prints save.level as it stands, so the save must already have moved on to the next
    // level by now.
    if (defeat)
        SetMainButton("Try Again", Palette::Sky);
    else
        SetMainButton("Next Level " + std::to_string(save.level), Palette::Leaf);

    std::string text = defeat ? "Your last sector was captured.\nUpgrade in the Shop and strike back!\n\n"
                              : "All enemy castles have fallen!\n\n";
    text += "Points earned: <b>" + std::to_string(game.LevelPoints) + "</b>";
    // The bonus is part of LevelPoints, not an extra: 120 points with a bonus of 50 reads "120
    // (includes 50 victory bonus)".
    if (!defeat) text += "  (includes " + std::to_string(game.LastResultBonus) + " victory bonus)";
    if (game.LastResultLoot) text += "\nLoot: <b>" + *game.LastResultLoot + "</b> (trade it on the Market)";
    text += "\nTime: " + FormatTime(game.Elapsed);
    // Read before SubmitRun is called below, so the text shows the points as they were up to then.
    text += "\nPoints to spend: <b>" + std::to_string(save.points) + "</b>";
    // The body uses <b> tags, which need rich text switched on.
    body->SupportRichText = true;
    body->Value = text;
    Call(links.SubmitRun);
    screens.Show(screen);
}

void ResultScreen::ShowMatchResult() {
    Call(links.HidePause);
    const bool defeat = !game.LastResultVictory;
    const std::optional<std::string>& reason = game.LastEndReason;
    // A reason overrides victory and defeat in the title, but the banner asks for victory first: a
    // loss is Grape with a reason and Coral without one.
    title->Value = reason ? "BATTLE OVER" : defeat ? "DEFEAT" : "VICTORY!";
    banner->Color = !defeat ? Palette::Leaf : reason ? Palette::Grape : Palette::Coral;
    star->GetNode()->SetActive(!defeat);
    SetMainButton("Play again", Palette::Sky);

    std::string text;
    if (reason) {
        text = *reason + ".\nNo points this time.\n\n";
    } else {
        // Neutral means that no side won, so it is written as "nobody" and SideName is not asked.
        const std::string winner =
            game.LastWinner == battle::Owner::Neutral ? "nobody" : game.SideName(game.LastWinner);
        text =
            defeat ? "The winner is <b>" + winner + "</b>.\n\n" : "You are the last commander standing!\n\n";
        text += "Points earned: <b>" + std::to_string(game.LevelPoints) + "</b>\n";
    }
    text += "Time: " + FormatTime(game.Elapsed);
    text += "\nPoints to spend: <b>" + std::to_string(save.points) + "</b>";
    body->SupportRichText = true;
    body->Value = text;
    Call(links.SubmitRun);
    screens.Show(screen);
}

// Changes only the look of the button; its click still goes to OnMain.
void ResultScreen::SetMainButton(const std::string& label, Color color) {
    mainBtn.Label->Value = label;
    mainBtn.Background->Color = color;
}

std::string ResultScreen::FormatTime(float elapsed) {
    const int minutes = static_cast<int>(std::floor(elapsed / 60));
    const int seconds = static_cast<int>(std::floor(std::fmod(elapsed, 60.0f)));
    char text[32];
    std::snprintf(text, sizeof text, "%d:%02d", minutes, seconds);
    return text;
}

}  // namespace presentation
