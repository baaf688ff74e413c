#include "game_bootstrap.h"

#include <fstream>

#include "engine/clock.h"
#include "engine/json.h"
#include "engine/log.h"
#include "presentation/palette.h"
#include "presentation/fx.h"
#include "presentation/intro_video.h"
#include "presentation/sfx.h"

namespace app {

namespace {

const char* const kProgressNotStored = "Your progress cannot be saved on this device: its storage is full or read-only";

// The server the build names, with the player's settings entry and the command line over it.
online::ServerConfig ServerSettings(const engine::KeyValueStore& store, const online::ServerOverrides& server) {
    online::ServerConfig config;
    std::string error;
    if (!online::ServerConfig::Resolve(store, server, config, error)) {
        engine::Log::Warn(error + "; using the build's server");
        config = online::ServerConfig::Build();
        // Build() replaces the whole config, so the offline choice has to be put back; without
        // this, a failed resolve would drop --offline.
        config.Offline = server.offline;
    }
    return config;
}

// A saved record the game cannot read is copied beside the store before the first save replaces it;
// the copy's path, or empty when there was nothing to keep (or it could not be written).
std::string KeepUnreadableSave(const engine::KeyValueStore& store) {
    const std::string text = store.GetString(progression::SaveData::StorageKey);
    if (text.empty() || store.File().empty() || engine::ParseObject(text)) return "";
    std::filesystem::path copy = store.File();
    copy += ".save-unreadable-" + std::to_string(engine::UnixSeconds(engine::SystemClock().Now()));
    std::ofstream out(copy, std::ios::binary);
    out << text;
    out.close();
    if (!out) {
        engine::Log::Warn("the unreadable saved progress could not be copied to " + copy.string());
        return "";
    }
    engine::Log::Warn("the saved progress is unreadable; a copy was kept at " + copy.string());
    return copy.string();
}

// Once, on screen: the game starts afresh, and where what it could not read was kept.
void TellAboutUnreadable(menus::GameUI& ui, const engine::KeyValueStore& store, const std::string& saveCopy) {
    const std::string kept = !store.MovedAside().empty() ? store.MovedAside().string() : saveCopy;
    if (kept.empty()) return;
    ui.Toast("Your saved progress could not be read, so the game starts afresh. A copy was kept at " + kept,
             presentation::Palette::Coral);
}

}  // namespace

GameBootstrap::GameBootstrap(engine::KeyValueStore& store, engine::ui::Stage& stage, bool intro,
                             const online::ServerOverrides& server) {
    auto poster = intro ? presentation::IntroVideo::ReadPoster() : presentation::IntroVideo::PosterReading{};
    const std::string unreadableSave = KeepUnreadableSave(store);
    save = std::make_unique<progression::SaveData>(progression::SaveData::Load(store));
    presentation::Sfx::Init();
    presentation::Sfx::Enabled = save->soundOn;
    presentation::FX::Init();
    net = std::make_unique<online::OnlineServices>(*save, store, ServerSettings(store, server));
    match = std::make_unique<online::MatchService>();
    match->Net = &net->Client;
    match->Store = &store;
    rally = std::make_unique<progression::RallyService>(store);
    ads = std::make_unique<online::AdsService>(store);
    ui = std::make_unique<menus::GameUI>(stage);
    game = std::make_unique<battle::GameController>(*save, ui->IslandView());
    ui->Init(*game, *net, *match, *rally, *ads, *save);
    matchLink = std::make_unique<battle::OnlineMatchLink>(*match);
    game->OnMatchStarted = [this] { ui->OnMatchStarted(); };
    game->OnRoomClosed = [this](const std::string& reason) { ui->OnRoomClosed(reason); };
    game->Init(matchLink.get());
    if (intro) presentation::IntroVideo::Play(stage, save->soundOn, std::move(poster));
    // The game's own start greets a signed-out player with the sign-in screen; either way a stored
    // sign-in is resumed.
    ui->StartOnline(intro);
    TellAboutUnreadable(*ui, store, unreadableSave);
}

void GameBootstrap::Update(float gameDt) {
    game->Update(gameDt);
    match->Update();
    net->Update();
    WarnWhenUnsaved();
}

void GameBootstrap::WarnWhenUnsaved() {
    if (save->StoreFailing() == toldUnsaved) return;
    toldUnsaved = save->StoreFailing();
    if (toldUnsaved) ui->Toast(kProgressNotStored, presentation::Palette::Coral);
}

void GameBootstrap::LateUpdate() {
    ui->LateUpdate();
}

void GameBootstrap::OnBackground(bool background) {
    ads->SetPaused(background);
    if (!background) {
        net->OnForeground();
        match->OnForeground();
        ui->OnForeground();
        return;
    }
    StoreProgress();
    // A multiplayer battle, or a state other than Playing, is left as it is.
    if (game->State == battle::GameState::Playing && !game->Multiplayer) game->Pause();
}

bool GameBootstrap::StoreProgress() {
    return save->Save();
}

}  // namespace app
