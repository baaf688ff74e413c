#pragma once
#include <SDL.h>

#include <memory>
#include <string>
#include <vector>

#include "battle/game_controller.h"
#include "engine/ui/stage.h"
#include "menus/ads_consent_screen.h"
#include "menus/document_screen.h"
#include "menus/lobby_screen.h"
#include "menus/market_screen.h"
#include "menus/settings_screen.h"
#include "menus/friends_screen.h"
#include "menus/ranks_screen.h"
#include "menus/shop_screen.h"
#include "menus/sign_in_screens.h"
#include "menus/title_screen.h"
#include "online/ads_service.h"
#include "online/match_service.h"
#include "online/online_services.h"
#include "presentation/battle/battle_view_assembly.h"
#include "presentation/battle/hud.h"
#include "presentation/battle/pause_screen.h"
#include "presentation/battle/result_screen.h"
#include "presentation/screens/screen_framework.h"
#include "presentation/screens/toaster.h"
#include "presentation/screens/ui_root.h"
#include "progression/rally_service.h"
#include "progression/save_data.h"

namespace menus {

// The whole interface: the canvas and battle background, the island's view, the HUD, every screen and
// the toast. It builds them once and afterwards only shows, hides and refreshes them.
//
// The island's view exists before the battle controller, which takes it as its view:
//   GameUI ui(stage);
//   battle::GameController game(save, ui.IslandView());
//   ui.Init(game, net, match, rally, ads, save);
//   game.Init();
class GameUI {
  public:
    // The canvas, the battle background and the island's view inside the map root.
    explicit GameUI(engine::ui::Stage& stage);

    // Builds the HUD, the screens and the toast, and connects the controller's toasts, results and
    // sector input to them. Called once, before the controller's own Init.
    void Init(battle::GameController& game, online::OnlineServices& net, online::MatchService& match,
              progression::RallyService& rally, online::AdsService& ads, progression::SaveData& save);

    presentation::BattleViewAssembly& IslandView() { return islandView; }
    engine::ui::Node* MapRoot() const { return root.MapRoot(); }

    // The one way to tell the player something.
    void Toast(const std::string& message, presentation::Color color);

    // At start-up, after the controller's Init: the sign-in screen when nobody is signed in (`showSignIn`),
    // and the connection of a stored sign-in.
    void StartOnline(bool showSignIn);

    // After every frame's updates: the menus' per-frame work, the HUD, the canvas fit.
    void LateUpdate();

    // A document in front of every other screen, the sign-in screen included.
    void ShowPolicy();
    void ShowTerms();

    // The battle controller has set up a multiplayer battle and plays it: every menu goes.
    void OnMatchStarted();
    // The room went while no multiplayer battle runs: the lobby screen says why (a toast elsewhere).
    void OnRoomClosed(const std::string& reason);

    // The app came back to the foreground.
    void OnForeground();

    // Desktop keys (and Back on a phone): Escape pauses a battle, or else closes the front-most screen
    // that has a close button; on the sign-in screens it goes back or plays offline. True when the
    // key did something.
    bool HandleKey(SDL_Keycode key);

    // ---- the parts, for the start-up object, the script driver and tests ----
    presentation::UiRoot& Root() { return root; }
    presentation::Hud& HudView() { return *hud; }
    presentation::ScreenFramework& Screens() { return *screens; }
    TitleScreen& Title() { return *title; }
    SignInScreens& SignIn() { return *signIn; }
    ShopScreen& Shop() { return *shop; }
    MarketScreen& Market() { return *market; }
    DocumentScreen& Help() { return *help; }
    SettingsScreen& Settings() { return *settings; }
    AdsConsentScreen& Consent() { return *consent; }
    DocumentScreen& Policy() { return *policy; }
    DocumentScreen& Terms() { return *terms; }
    LobbyScreen& Lobby() { return *lobby; }
    RanksScreen& Ranks() { return *ranks; }
    FriendsScreen& Friends() { return *friends; }
    presentation::PauseScreen& Pause() { return *pause; }
    presentation::ResultScreen& Result() { return *result; }
    presentation::Toaster& Toaster() { return *toaster; }

  private:
    void BuildHud();
    void BuildOverlays();
    void BuildTitle();
    void BuildResult();
    void BuildSignIn();
    void BuildSettings();
    void OpenSettings();
    void BuildLobby();
    void BuildSocial();
    void PerFrame();
    // A battle the game was in when it last stopped: back into it once online.
    void RejoinBattle();
    void ShowReconnecting();
    void OpenShop();
    void ShowTitle();
    void OnHide(presentation::Screen screen);
    presentation::Screen TopClosableScreen() const;

    presentation::UiRoot root;
    presentation::BattleViewAssembly islandView;

    battle::GameController* game = nullptr;
    online::OnlineServices* net = nullptr;
    online::MatchService* match = nullptr;
    progression::RallyService* rally = nullptr;
    online::AdsService* ads = nullptr;
    progression::SaveData* save = nullptr;

    std::unique_ptr<presentation::Hud> hud;
    std::unique_ptr<presentation::ScreenFramework> screens;
    std::unique_ptr<TitleScreen> title;
    std::unique_ptr<ShopScreen> shop;
    std::unique_ptr<MarketScreen> market;
    std::unique_ptr<presentation::ResultScreen> result;
    std::unique_ptr<presentation::PauseScreen> pause;
    std::unique_ptr<DocumentScreen> help;
    std::unique_ptr<SignInScreens> signIn;
    std::unique_ptr<SettingsScreen> settings;
    std::unique_ptr<DocumentScreen> policy;
    std::unique_ptr<DocumentScreen> terms;
    std::unique_ptr<AdsConsentScreen> consent;
    std::unique_ptr<LobbyScreen> lobby;
    std::unique_ptr<RanksScreen> ranks;
    std::unique_ptr<FriendsScreen> friends;
    std::unique_ptr<presentation::Toaster> toaster;
    // Over the battle while its socket is being rejoined.
    engine::ui::Text* reconnecting = nullptr;
    bool rejoinTried = false;
    // The screens with a close button, which Escape closes.
    std::vector<presentation::Screen> closable;
};

}  // namespace menus
