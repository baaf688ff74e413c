#include "game_bootstrap.h"

#include "presentation/fx.h"
#include "presentation/intro_video.h"
#include "presentation/sfx.h"

namespace app {

GameBootstrap::GameBootstrap(engine::KeyValueStore& store, engine::ui::Stage& stage, bool intro) {
    save = std::make_unique<progression::SaveData>(progression::SaveData::Load(store));
    presentation::Sfx::Init();
    presentation::Sfx::Enabled = save->soundOn;
    presentation::FX::Init();
    net = std::make_unique<online::NakamaService>(*save);
    rally = std::make_unique<progression::RallyService>(store);
    ads = std::make_unique<online::AdsService>();
    ui = std::make_unique<menus::GameUI>(stage);
    game = std::make_unique<battle::GameController>(*save, ui->IslandView());
    ui->Init(*game, *net, *rally, *ads, *save);
    game->Init();
    if (intro) presentation::IntroVideo::Play(stage, save->soundOn);
}

void GameBootstrap::Update(float gameDt) {
    game->Update(gameDt);
}

void GameBootstrap::LateUpdate() {
    ui->LateUpdate();
}

void GameBootstrap::OnBackground(bool background) {
    if (!background) return;
    StoreProgress();
    if (game->State == battle::GameState::Playing && !game->Multiplayer) game->Pause();
}

void GameBootstrap::StoreProgress() {
    save->Save();
}

}  // namespace app
