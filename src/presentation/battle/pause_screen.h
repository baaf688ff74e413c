#pragma once
#include <functional>

#include "battle/game_controller.h"
#include "engine/ui/node.h"
#include "engine/ui/text.h"
#include "presentation/screens/screen_framework.h"

namespace presentation {

// The pause screen: Resume, Restart level and Home (or "Leave battle" online). A solo battle stands
// still behind it; an online battle keeps running.
class PauseScreen {
  public:
    // `showTitle` shows the title screen after Home.
    PauseScreen(ScreenFramework& screens, battle::GameController& game, std::function<void()> showTitle);

    // The HUD's pause button: pause the battle, fit the buttons to solo or online, show the screen.
    void Open();
    // The per-frame check: a Paused battle (say after the app went to the background) shows the screen.
    void ShowIfPaused();

    Screen GetScreen() const { return screen; }
    bool IsOpen() const { return ScreenFramework::IsShown(screen); }
    engine::ui::Node* ResumeButton() const { return resumeButton; }
    engine::ui::Node* RestartButton() const { return restartButton; }
    engine::ui::Node* HomeButton() const { return homeButton; }
    engine::ui::Text* HomeLabel() const;

  private:
    void Build();

    ScreenFramework& screens;
    battle::GameController& game;
    std::function<void()> showTitle;
    Screen screen = nullptr;
    engine::ui::Node *resumeButton = nullptr, *restartButton = nullptr, *homeButton = nullptr;
};

}  // namespace presentation
