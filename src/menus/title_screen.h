#pragma once
#include <functional>
#include <vector>

#include "battle/game_controller.h"
#include "engine/ui/input_field.h"
#include "engine/ui/text.h"
#include "online/nakama_client.h"
#include "presentation/screens/screen_framework.h"
#include "presentation/ui_kit.h"
#include "progression/save_data.h"

namespace menus {

// Where the title's buttons lead; the interface wires them to the other screens. Unset links do nothing.
struct TitleLinks {
    std::function<void()> OpenHelp;
    std::function<void()> OpenShop;
    std::function<void()> OpenMultiplayer;
    std::function<void()> OpenMarket;
    std::function<void()> OpenRanks;
    std::function<void()> OpenFriends;
    std::function<void()> OpenSettings;
    // The choose-name screen, for a signed-in player without a commander name.
    std::function<void()> ShowChooseName;
};

// The hub between battles: the logo over the island, the card with level, points and commander name,
// the online status line, and the buttons to the battle and every menu.
class TitleScreen {
  public:
    TitleScreen(presentation::ScreenFramework& screens, battle::GameController& game,
                progression::SaveData& save, const online::NakamaClient& client, TitleLinks links);

    // Refills the card texts and the MULTIPLAYER tint from the save and the server state.
    void RefreshTitle();
    // The name gate before play: true when the player may go on; false when a name is needed (with
    // `required`, the choose-name screen is shown).
    bool CommitName(bool required);
    // The title's "22 days left": whole days rounded down, as the Ranks countdown to the same end counts
    // them ("ends in 22d 0h"); under a day, "less than a day left".
    static std::string DaysLeft(const records::SeasonInfo& season);

    presentation::Screen GetScreen() const { return screen; }
    bool IsOpen() const { return presentation::ScreenFramework::IsShown(screen); }
    engine::ui::Text* LevelText() const { return titleLevel; }
    engine::ui::Text* PointsText() const { return titlePoints; }
    engine::ui::Text* NetText() const { return titleNet; }
    engine::ui::InputField* NameField() const { return titleNameField; }
    const presentation::UIKit::ButtonRef& MultiplayerButton() const { return titleMpBtn; }

  private:
    void Build();
    void BuildLogo(engine::ui::Node* root);
    void BuildCard(engine::ui::Node* root);
    void BuildMenuButtons(engine::ui::Node* card);
    // In a landscape window the logo stands at the left and the card at the right, side by side.
    void ArrangeSideBySide(bool wide);
    void Play();
    static void Run(const std::function<void()>& link);

    presentation::ScreenFramework& screens;
    battle::GameController& game;
    progression::SaveData& save;
    const online::NakamaClient& client;
    TitleLinks links;

    presentation::Screen screen = nullptr;
    engine::ui::Text *titleLevel = nullptr, *titlePoints = nullptr, *titleNet = nullptr;
    engine::ui::InputField* titleNameField = nullptr;
    presentation::UIKit::ButtonRef titleMpBtn;
    std::vector<engine::ui::Node*> logoParts;
    engine::ui::Node* card = nullptr;
    presentation::UIKit::Placement cardOnPage;
};

}  // namespace menus
