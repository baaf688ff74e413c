/*
 * Builds the pause dialog once, in the constructor; after that it is only shown, hidden and
 * relabelled. Each button hides the screen first and then tells the game controller what to do.
 * Open pauses the game and fits the buttons to solo or online play, while ShowIfPaused only shows
 * the screen for a game that is already paused.
 */
#include "presentation/battle/pause_screen.h"

#include "presentation/ui_kit.h"

namespace presentation {

using engine::ui::Node;

namespace {
constexpr const char* TitleName = "T";
}

PauseScreen::PauseScreen(ScreenFramework& screens, battle::GameController& game,
                         std::function<void()> showTitle)
    : screens(screens), game(game), showTitle(std::move(showTitle)) {
    Build();
}

void PauseScreen::Build() {
    screen = screens.MakeScreen("Pause", {0.2f, 0.45f, 0.65f, 0.45f});
    auto* panel = UIKit::Panel("Panel", screen->GetNode(), Palette::Panel);
    Node* box = UIKit::Place(panel->GetNode(), {0.5f, 0.5f}, {0, 0}, {800, 760});
    ScreenFramework::FitPanel(screen, box, 760);
    auto* title = UIKit::Text(TitleName, box, "Paused", 80, Palette::Grape,
                              engine::ui::TextAnchor::MiddleCenter, true, false);
    UIKit::TopStrip(title->GetNode(), 150, 30);

    // Offsets count from the top centre of the box, so a more negative y puts a button lower down.
    auto place = [box](const UIKit::ButtonRef& button, float y, float height) {
        return UIKit::Place(button.Background->GetNode(), {0.5f, 1}, {0, y}, {620, height});
    };
    // The click handlers capture `this`, so the PauseScreen must stay at the same address for as
    // long as its buttons can be clicked.
    resumeButton = place(UIKit::Button(
                             "Resume", box, Palette::Leaf,
                             [this] {
                                 screens.Hide(screen);
                                 game.Resume();
                             },
                             48),
                         -280, 140);
    restartButton = place(UIKit::Button(
                              "Restart level", box, Palette::Sky,
                              [this] {
                                  screens.Hide(screen);
                                  game.Restart();
                              },
                              42),
                          -440, 130);
    homeButton = place(UIKit::Button(
                           "Home", box, Palette::Coral,
                           [this] {
                               screens.Hide(screen);
                               game.QuitToTitle();
                               // Runs after QuitToTitle, so the title comes up once the battle has
                               // been left. Calling an empty std::function would throw, hence the
                               // test.
                               if (showTitle) showTitle();
                           },
                           42),
                       -590, 130);
}

void PauseScreen::Open() {
    game.Pause();
    // Set on every opening, in both directions, because the same buttons serve solo and online
    // battles in turn.
    restartButton->SetActive(!game.Multiplayer);
    HomeLabel()->Value = game.Multiplayer ? "Leave battle" : "Home";
    screens.Show(screen);
}

void PauseScreen::ShowIfPaused() {
    // Without the IsOpen test, a paused game would call Show again on every frame.
    if (game.State == battle::GameState::Paused && !IsOpen()) screens.Show(screen);
}

// Looks the label up by name on each call and uses the result unchecked, so the button must keep a
// child called "Label" that carries a Text.
engine::ui::Text* PauseScreen::HomeLabel() const {
    return homeButton->FindChild("Label")->GetComponent<engine::ui::Text>();
}

}  // namespace presentation
