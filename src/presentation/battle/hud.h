#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "battle/game_controller.h"
#include "engine/ui/graphic.h"
#include "engine/ui/node.h"
#include "engine/ui/slider.h"
#include "engine/ui/text.h"
#include "presentation/battle/sector_info_panel.h"
#include "presentation/palette.h"
#include "presentation/ui_kit.h"
#include "progression/rally_service.h"
#include "progression/save_data.h"

namespace presentation {

// What the HUD reads and calls besides the battle controller. Services reach the interface only through
// these callbacks.
struct HudLinks {
    // The game server client holds a session (Rally Call needs it).
    std::function<bool()> IsOnline;
    // A rewarded advert is loaded; unset means never (no ads service).
    std::function<bool()> AdReady;
    // Shows the rewarded advert: `rewarded` when the reward is granted, `failed` with the reason otherwise.
    std::function<void(std::function<void()> rewarded, std::function<void(const std::string&)> failed)>
        ShowAd;
    std::function<void(const std::string& message, Color color)> Toast;
    // The pause button (the pause screen opens itself).
    std::function<void()> Pause;
};

// The head-up display of a battle: the top bar with level, gold, points and the faction pills; the bottom
// panel with the sector information, the send slider, the Walls and Rally Call buttons and a hint.
// Built once under Safe; Update() rewrites it after every frame's updates.
class Hud {
  public:
    static constexpr int MaxVisiblePills = 5;

    Hud(engine::ui::Node* safe, battle::GameController& game, progression::SaveData& save,
        progression::RallyService& rally, HudLinks links);

    // The per-frame refresh; nothing happens while the controller has no map.
    void Update();
    // The Rally Call button's click; only while a battle is being played.
    void OnRallyCall();
    // Builds the faction pills afresh on the next refresh (a new match may reuse the old island's storage).
    void ForgetPills() { pillsFor = nullptr; }

    // ---- nodes, for the interface's wiring, the script driver and tests ----
    engine::ui::Node* TopBar() const { return topBar; }
    engine::ui::Node* BottomPanel() const { return bottomPanel; }
    engine::ui::Node* PauseButton() const { return pauseBtn.Background->GetNode(); }
    engine::ui::Text* LevelText() const { return levelText; }
    engine::ui::Text* GoldText() const { return goldText; }
    engine::ui::Text* GoldRateText() const { return goldRateText; }
    engine::ui::Text* PointsText() const { return pointsText; }
    const SectorInfoPanel& SectorInfo() const { return *info; }
    engine::ui::Text* InfoTitle() const { return info->Title(); }
    engine::ui::Text* InfoBody() const { return info->Body(); }
    engine::ui::Text* HintText() const { return hintText; }
    engine::ui::Slider* SendSlider() const { return sendSlider; }
    engine::ui::Text* SendLabel() const { return sendLabel; }
    engine::ui::Image* SendTick(int i) const { return sendTicks[static_cast<size_t>(i)]; }
    // The Walls and Rally Call buttons' backgrounds (their labels are the "Label" children).
    engine::ui::Node* FortButton() const { return fortBtn.Background->GetNode(); }
    engine::ui::Node* RallyButton() const { return rallyBtn.Background->GetNode(); }
    const UIKit::ButtonRef& FortButtonRef() const { return fortBtn; }
    const UIKit::ButtonRef& RallyButtonRef() const { return rallyBtn; }
    engine::ui::Node* FactionRow() const { return factionRow; }

    struct Pill {
        battle::Owner Side = battle::Owner::Neutral;
        engine::ui::Image* Image = nullptr;
        engine::ui::Text* Text = nullptr;
    };
    const std::vector<Pill>& FactionPills() const { return factionPills; }

  private:
    void BuildTopBar(engine::ui::Node* safe);
    engine::ui::Text* Chip(engine::ui::Node* parent, engine::Vec2 pos, float width, Color background,
                           engine::ui::SpritePtr icon, Color textColor, const std::string& caption);
    void BuildBottomPanel(engine::ui::Node* safe);
    void BuildSendSlider(engine::ui::Node* row);
    void OnSendChanged(float value);
    void RefreshSendSlider();
    void RebuildFactionPills();
    void RefreshTexts();
    void RefreshPills();
    static void ShowUsable(const UIKit::ButtonRef& button, Color color, bool usable);
    void RefreshFortButton();
    void RefreshRallyButton();
    void RefreshHint();

    battle::GameController& game;
    progression::SaveData& save;
    progression::RallyService& rally;
    HudLinks links;

    engine::ui::Node *topBar = nullptr, *bottomPanel = nullptr;
    UIKit::ButtonRef pauseBtn, fortBtn, rallyBtn;
    engine::ui::Text *levelText = nullptr, *goldText = nullptr, *goldRateText = nullptr,
                     *pointsText = nullptr;
    std::unique_ptr<SectorInfoPanel> info;
    engine::ui::Text* hintText = nullptr;
    engine::ui::Slider* sendSlider = nullptr;
    engine::ui::Text* sendLabel = nullptr;
    std::vector<engine::ui::Image*> sendTicks;
    engine::ui::Node* factionRow = nullptr;
    std::vector<Pill> factionPills;
    // A new island brings a new sector list (its storage is made while the old one still exists).
    const battle::Sector* pillsFor = nullptr;
};

}  // namespace presentation
