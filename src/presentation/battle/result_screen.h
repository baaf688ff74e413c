#pragma once
#include <functional>
#include <string>

#include "battle/game_controller.h"
#include "engine/ui/graphic.h"
#include "engine/ui/node.h"
#include "engine/ui/text.h"
#include "presentation/screens/screen_framework.h"
#include "presentation/ui_kit.h"
#include "progression/save_data.h"

namespace presentation {

// What the result screen's buttons lead to in the menus. Unset links do nothing.
struct ResultLinks {
    std::function<void()> ShowTitle;
    // Refreshes the Shop and shows it over the result screen.
    std::function<void()> OpenShop;
    std::function<void()> OpenMultiplayer;
    // Submits the run and saves to the cloud (nothing while offline).
    std::function<void()> SubmitRun;
    // Hides the pause screen at once (it may be open over a running online battle).
    std::function<void()> HidePause;
};

// The end of a battle: victory or defeat, the points, bonus, loot and time, and the way on.
class ResultScreen {
  public:
    ResultScreen(ScreenFramework& screens, battle::GameController& game, progression::SaveData& save,
                 ResultLinks links);

    // The controller's result: fills the texts for a solo battle or an online match and shows the screen.
    void ShowResult();

    // Battle seconds as minutes and two-digit seconds: 65.9 gives "1:05".
    static std::string FormatTime(float elapsed);

    Screen GetScreen() const { return screen; }
    engine::ui::Text* Title() const { return title; }
    engine::ui::Text* Body() const { return body; }
    engine::ui::Image* Banner() const { return banner; }
    // Shown for a victory only.
    engine::ui::Image* Star() const { return star; }
    engine::ui::Node* MainButton() const { return mainBtn.Background->GetNode(); }
    engine::ui::Node* ShopButton() const { return shopBtn.Background->GetNode(); }
    engine::ui::Node* HomeButton() const { return homeBtn.Background->GetNode(); }
    const UIKit::ButtonRef& MainButtonRef() const { return mainBtn; }

  private:
    void Build();
    void BuildButtons(engine::ui::Node* panel);
    void ShowSoloResult();
    void ShowMatchResult();
    void OnMain();
    void OnHome();
    void SetMainButton(const std::string& label, Color color);

    ScreenFramework& screens;
    battle::GameController& game;
    progression::SaveData& save;
    ResultLinks links;
    Screen screen = nullptr;
    engine::ui::Text *title = nullptr, *body = nullptr;
    engine::ui::Image *banner = nullptr, *star = nullptr;
    UIKit::ButtonRef mainBtn, shopBtn, homeBtn;
};

}  // namespace presentation
