/*
 * Builds the interface and ties the screens, the HUD, the game and the online services together.
 * The constructor takes just the stage; Init has to follow before anything else is called, as it
 * stores the services and creates the screens. Screens reach each other through link structures,
 * whose lambdas look up the target when they are called, so a link may name a screen that is built
 * later. Each frame LateUpdate polls the title, market, lobby, pause and rejoin state, then
 * updates the HUD and the root. A hidden screen reports back through OnHide.
 */
#include "menus/game_ui.h"

#include "menus/how_to_play.h"
#include "menus/legal_documents.h"

namespace menus {

using presentation::Palette;
using presentation::Screen;
using presentation::ScreenFramework;

// islandView is built from root, so root has to be initialised first. The order of declaration in
// the class decides that, not the order of this list.
GameUI::GameUI(engine::ui::Stage& stage) : root(stage), islandView(root.MapRoot()) {}

void GameUI::Init(battle::GameController& gameIn, online::OnlineServices& netIn, online::MatchService& matchIn,
                  progression::RallyService& rallyIn, online::AdsService& adsIn,
                  progression::SaveData& saveIn) {
    // Only the addresses are kept, so the objects passed in must outlive this one. They are stored
    // first because the builders below already use them.
    game = &gameIn;
    net = &netIn;
    match = &matchIn;
    rally = &rallyIn;
    ads = &adsIn;
    save = &saveIn;
    BuildHud();
    BuildOverlays();
    islandView.OnToast = [this](const std::string& message, presentation::Color color) {
        Toast(message, color);
    };
    islandView.OnResult = [this] { result->ShowResult(); };
    // Connected last, when both callbacks are set and the toaster and result screen they use
    // exist.
    islandView.Connect(*game);
}

// The pause screen and the toaster do not exist yet at this point; the lambdas read those members
// when called, so the HUD must not call them during its construction.
void GameUI::BuildHud() {
    presentation::HudLinks links;
    links.IsOnline = [this] { return net->Client.Online(); };
    links.AdReady = [this] { return ads->IsReady(); };
    links.ShowAd = [this](std::function<void()> rewarded, std::function<void(const std::string&)> failed) {
        ads->ShowRewarded(rewarded, [failed](const std::string& why) { failed(why); });
    };
    links.Toast = [this](const std::string& message, presentation::Color color) { Toast(message, color); };
    links.Pause = [this] { pause->Open(); };
    hud = std::make_unique<presentation::Hud>(root.Safe(), *game, *save, *rally, std::move(links));
    root.AttachHud(hud->TopBar(), hud->BottomPanel());
}

// Screens are made in their drawing order: title, Shop, Market, result, pause, help, lobby, the sign-in
// screens, settings, the two documents, the ads question, Ranks and Friends.
void GameUI::BuildOverlays() {
    screens = std::make_unique<ScreenFramework>(root.BuildOverlays());
    // OnHide uses the shop, market, settings, ranks, title and lobby screens, so it must not be
    // called before the builders below have made them.
    screens->OnHide = [this](Screen screen) { OnHide(screen); };

    BuildTitle();
    shop = std::make_unique<ShopScreen>(
        *screens, *game, *save, net->Sync,
        [this](const std::string& message, presentation::Color color) { Toast(message, color); });
    market = std::make_unique<MarketScreen>(
        *screens, root.Stage(), *game, *save, net->Market, net->Sync, net->Client,
        [this](const std::string& message, presentation::Color color) { Toast(message, color); });
    BuildResult();
    pause = std::make_unique<presentation::PauseScreen>(*screens, *game, [this] { ShowTitle(); });
    help = std::make_unique<DocumentScreen>(*screens, "Help", "How to play", Palette::Leaf, 30,
                                            HowToPlay::Text());
    BuildLobby();
    BuildSignIn();
    BuildSettings();
    consent = std::make_unique<AdsConsentScreen>(*screens, *ads);
    BuildSocial();
    // The screens that Escape may close. The title, the result, the pause screen and the ads
    // question are left out, and the sign-in screens have their own way out in HandleKey.
    closable = {shop->GetScreen(),  market->GetScreen(),   help->GetScreen(),
                lobby->GetScreen(), settings->GetScreen(), policy->GetScreen(),
                terms->GetScreen(), ranks->GetScreen(),    friends->GetScreen()};

    toaster = std::make_unique<presentation::Toaster>(root.Safe());
    reconnecting = presentation::UIKit::Text("Reconnecting", root.Safe(), online::MatchService::ReconnectingBattle,
                                             44, Palette::Cream, engine::ui::TextAnchor::MiddleCenter, true, true);
    presentation::UIKit::Place(reconnecting->GetNode(), {0.5f, 0.5f}, {0, 0}, {900, 120});
    reconnecting->GetNode()->SetActive(false);

    // The ads question is not in this list because its own constructor hides it.
    for (Screen screen : {help->GetScreen(), shop->GetScreen(), market->GetScreen(), result->GetScreen(),
                          pause->GetScreen(), lobby->GetScreen(), settings->GetScreen(), policy->GetScreen(),
                          terms->GetScreen(), ranks->GetScreen(), friends->GetScreen()})
        ScreenFramework::HideInstant(screen);
    ScreenFramework::ShowInstant(title->GetScreen());
    consent->AskAdsConsentIfNeeded();
}

void GameUI::BuildTitle() {
    TitleLinks links;
    links.OpenHelp = [this] { screens->Show(help->GetScreen()); };
    links.OpenShop = [this] { OpenShop(); };
    links.OpenMultiplayer = [this] {
        // A battle that can still be rejoined comes before the lobby, which is then not opened.
        if (match->HasBattleToRejoin()) return RejoinBattle();
        lobby->OpenMultiplayer();
    };
    links.OpenFriends = [this] { friends->OpenFriends(); };
    links.OpenMarket = [this] { market->OpenMarket(); };
    links.OpenRanks = [this] { ranks->OpenRanks(ranks->Board()); };
    links.OpenSettings = [this] { OpenSettings(); };
    links.ShowChooseName = [this] { signIn->ShowChooseName(); };
    title = std::make_unique<TitleScreen>(*screens, *game, *save, net->Client, std::move(links));
}

void GameUI::BuildSignIn() {
    SignInLinks links;
    links.RefreshTitle = [this] { title->RefreshTitle(); };
    // Set without notification, so a name put in from here does not run the field's change
    // handler.
    links.SetTitleName = [this](const std::string& name) { title->NameField()->SetTextWithoutNotify(name); };
    links.Toast = [this](const std::string& message, presentation::Color colour) { Toast(message, colour); };
    links.ShowPolicy = [this] { ShowPolicy(); };
    links.ShowTerms = [this] { ShowTerms(); };
    links.ClaimInbox = [this] { market->ClaimInbox(); };
    signIn = std::make_unique<SignInScreens>(*screens, *game, *save, *net, std::move(links));
    // These hooks stay in the online services and hold this object, so it must not be destroyed
    // while the services can still call them.
    net->Profile.NameTaken = [this](const std::string& taken) { signIn->ShowRename(taken); };
    net->Sync.ProgressRestored = [this] { signIn->OnProgressRestored(); };
    net->Sync.ProgressKept = [this](online::ProgressChoice choice) { signIn->OnProgressKept(choice); };
    // Both changes redraw the screens that depend on the server; only coming online goes on to
    // collect the inbox and show the toast. BuildSocial makes friends and ranks after this, so the
    // hook must not run during Init.
    net->Connection.OnlineChanged = [this](bool online) {
        title->RefreshTitle();
        market->OnOnlineChanged();
        friends->OnOnlineChanged();
        ranks->OnOnlineChanged();
        if (!online) return;
        market->ClaimInbox();
        Toast("You are online!", Palette::Leaf);
    };
    net->Sync.ChooseProgress = [this](const progression::SaveData& device, const progression::SaveData& account,
                                 std::function<void(bool)> choose) {
        signIn->AskWhichProgress(device, account, std::move(choose));
    };
}

void GameUI::BuildSettings() {
    SettingsLinks links;
    links.ShowLogin = [this](const std::string& message) { signIn->ShowLogin(message); };
    links.ShowPolicy = [this] { ShowPolicy(); };
    links.ShowTerms = [this] { ShowTerms(); };
    links.RefreshTitle = [this] { title->RefreshTitle(); };
    links.SetTitleName = [this](const std::string& name) { title->NameField()->SetTextWithoutNotify(name); };
    links.Toast = [this](const std::string& message, presentation::Color colour) { Toast(message, colour); };
    links.ClaimInbox = [this] { market->ClaimInbox(); };
    settings = std::make_unique<SettingsScreen>(*screens, *game, *save, *net, std::move(links));
    policy = std::make_unique<DocumentScreen>(*screens, "Policy", "Privacy Policy", Palette::Grape, 28,
                                              LegalDocuments::PrivacyPolicy());
    terms = std::make_unique<DocumentScreen>(*screens, "Terms", "Terms of Service", Palette::Grape, 28,
                                             LegalDocuments::TermsOfService());
}

// Signed out too: the sound switch and the documents are there for offline players, and "Sign in" leads on.
void GameUI::OpenSettings() {
    settings->RefreshSettings();
    screens->Show(settings->GetScreen());
}

void GameUI::ShowPolicy() {
    screens->Show(policy->GetScreen());
}

void GameUI::ShowTerms() {
    screens->Show(terms->GetScreen());
}

void GameUI::BuildLobby() {
    LobbyLinks links;
    links.CommitName = [this] { return title->CommitName(true); };
    links.StartBattle = [this] { game->HostStartMatch(); };
    links.Toast = [this](const std::string& message, presentation::Color colour) { Toast(message, colour); };
    lobby = std::make_unique<LobbyScreen>(*screens, *match, net->Client, std::move(links));
}

// Hiding the lobby can lead to OnHide, which leaves the room unless game->Multiplayer is set. The
// flag must therefore be true before this is called for a multiplayer battle.
void GameUI::OnMatchStarted() {
    // Only those shown are hidden, so no other fades in or out.
    for (Screen screen : {lobby->GetScreen(), title->GetScreen(), shop->GetScreen(), ranks->GetScreen(),
                          settings->GetScreen(), market->GetScreen(), result->GetScreen(), pause->GetScreen(),
                          policy->GetScreen(), terms->GetScreen(), friends->GetScreen(), help->GetScreen()})
        if (ScreenFramework::IsShown(screen)) screens->Hide(screen);
    hud->ForgetPills();
}

void GameUI::OnRoomClosed(const std::string& reason) {
    lobby->OnRoomClosed(reason);
}

void GameUI::BuildSocial() {
    ranks = std::make_unique<RanksScreen>(*screens, net->Leaderboards, net->Client, *save);
    FriendsLinks links;
    links.Toast = [this](const std::string& message, presentation::Color colour) { Toast(message, colour); };
    links.CommitName = [this] { return title->CommitName(true); };
    links.ClaimInbox = [this] { market->ClaimInbox(); };
    friends = std::make_unique<FriendsScreen>(*screens, net->Friends, net->Client, std::move(links));
}

void GameUI::StartOnline(bool showSignIn) {
    // The flag decides only whether the sign-in screen is put up first; connecting goes ahead
    // either way.
    if (showSignIn) signIn->ShowAtStart();
    signIn->StartConnect();
}

void GameUI::BuildResult() {
    presentation::ResultLinks links;
    links.ShowTitle = [this] { ShowTitle(); };
    links.OpenShop = [this] { OpenShop(); };
    links.SubmitRun = [this] {
        net->Sync.SubmitRun();
        net->Sync.CloudSave();
    };
    links.HidePause = [this] { ScreenFramework::HideInstant(pause->GetScreen()); };
    result = std::make_unique<presentation::ResultScreen>(*screens, *game, *save, std::move(links));
}

void GameUI::Toast(const std::string& message, presentation::Color color) {
    // The toaster is made near the end of BuildOverlays, so no toast may be sent before that.
    toaster->Toast(message, color);
}

// The screens are polled first and the root comes last, so it works with what the others changed
// in this frame.
void GameUI::LateUpdate() {
    PerFrame();
    hud->Update();
    root.LateUpdate(game->Map);
}

void GameUI::PerFrame() {
    if (title->IsOpen()) {
        title->RefreshTitle();
        // Deliveries the server announced are collected while the player sits on the title.
        if (net->Client.Online() && net->Client.Season && net->Client.Season->inbox > 0) {
            // Zeroed before the claim, or the condition would hold again in the next frame and
            // send another. With inbox at 2, one claim goes out, not one for each frame.
            net->Client.Season->inbox = 0;
            market->ClaimInbox();
        }
    }
    market->MarketRedrawTick();
    if (lobby->IsOpen()) lobby->RefreshMultiplayer();
    pause->ShowIfPaused();
    // The automatic attempt is made once: rejoinTried stays set even when rejoining fails, so it
    // is not repeated each frame. The title's multiplayer button can still try again.
    if (!rejoinTried && net->Client.Online() && match->HasBattleToRejoin()) {
        rejoinTried = true;
        RejoinBattle();
    }
    ShowReconnecting();
}

void GameUI::RejoinBattle() {
    // The button and the automatic attempt both come through here; inside a multiplayer battle
    // there is nothing to rejoin.
    if (game->Multiplayer) return;
    Toast(online::MatchService::RejoiningBattle, Palette::GoldDeep);
    match->RejoinBattle([this](const std::string& error) { Toast(error, Palette::Coral); });
}

void GameUI::ShowReconnecting() {
    // All three conditions are needed: a single-player game, a lobby or a finished battle shows no
    // such notice.
    const bool shown = game->Multiplayer && game->State == battle::GameState::Playing && match->Reconnecting();
    // This runs each frame, so the node is touched only when its state has to change.
    if (reconnecting->GetNode()->ActiveSelf() != shown) reconnecting->GetNode()->SetActive(shown);
}

void GameUI::OnForeground() {
    market->OnForeground();
}

void GameUI::OpenShop() {
    // Refreshed before it is shown, so the player does not see old figures while it opens.
    shop->RefreshShop();
    screens->Show(shop->GetScreen());
}

void GameUI::ShowTitle() {
    screens->Show(title->GetScreen());
}

void GameUI::OnHide(Screen screen) {
    // Points and level may have changed in the Shop or the Market, the account in Settings; the title's
    // figures follow the server's after Ranks.
    if (screen == shop->GetScreen() || screen == market->GetScreen() || screen == settings->GetScreen() ||
        screen == ranks->GetScreen())
        title->RefreshTitle();
    // Closing the lobby gives up the room, unless the battle it started is what closed it.
    if (screen == lobby->GetScreen() && !game->Multiplayer) match->Leave();
}

// Returns whether the key was used, so false leaves it to the caller. During play the key opens
// the pause screen; otherwise it goes to whichever is in front, a sign-in screen or a closable
// one. With neither open it is not used.
bool GameUI::HandleKey(SDL_Keycode key) {
    if (key != SDLK_ESCAPE && key != SDLK_AC_BACK) return false;
    if (game->State == battle::GameState::Playing) {
        pause->Open();
        return true;
    }
    Screen top = TopClosableScreen();
    Screen signInFront = signIn->FrontScreen();
    // The higher sibling index is drawn later and so lies in front. With a sign-in screen at 12
    // and Settings at 9, the key goes to signIn; the other way round, Settings is closed first.
    if (signInFront && (!top || signInFront->GetNode()->SiblingIndex() > top->GetNode()->SiblingIndex())) {
        signIn->Escape();
        return true;
    }
    if (!top) return false;
    // This goes through the framework like a close button does, so leaving the lobby by key also
    // gives up the room.
    screens->Hide(top);
    return true;
}

// Compares the current sibling indexes and not the order of closable, so it follows the real
// drawing order. Gives null when none of these screens is shown.
Screen GameUI::TopClosableScreen() const {
    Screen top = nullptr;
    for (Screen screen : closable)
        if (ScreenFramework::IsShown(screen) &&
            (!top || screen->GetNode()->SiblingIndex() > top->GetNode()->SiblingIndex()))
            top = screen;
    return top;
}

}  // namespace menus
