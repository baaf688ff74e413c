#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "battle/game_controller.h"
#include "battle/online_match_link.h"
#include "engine/action_queue.h"
#include "engine/frame_time.h"
#include "engine/key_value_store.h"
#include "engine/net/network.h"
#include "engine/routine.h"
#include "engine/ui/stage.h"
#include "menus/game_ui.h"
#include "online/ads_service.h"
#include "online/match_service.h"
#include "online/online_services.h"
#include "presentation/fx.h"
#include "presentation/sfx.h"
#include "progression/rally_service.h"
#include "progression/save_data.h"
#include "support/interface_search.h"
#include "support/test_folder.h"

namespace menus_test {

using engine::ui::Node;

// The whole interface over the real controller, save and offline services, wired as the game's
// start-up object wires them, on a 540 x 960 screen with a settings store in a fresh folder, and
// stepped as the frame loop steps a headless game (1/60 s a frame). No window and no game scene:
// the menu screens and what they stand on. Input goes through the real event system.
class MenusTest : public ::testing::Test {
  protected:
    test_support::TestFolder folder;
    std::filesystem::path storeFile = folder / "settings.json";
    engine::ui::Stage stage;
    std::unique_ptr<engine::KeyValueStore> store;
    std::unique_ptr<progression::SaveData> save;
    std::unique_ptr<online::OnlineServices> net;
    std::unique_ptr<online::MatchService> match;
    std::unique_ptr<battle::OnlineMatchLink> matchLink;
    std::unique_ptr<progression::RallyService> rally;
    std::unique_ptr<online::AdsService> ads;
    std::unique_ptr<menus::GameUI> ui;
    std::unique_ptr<battle::GameController> game;

    void SetUp() override {
        std::filesystem::create_directories(folder);
        stage.SetScreenSize(540, 960);
        stage.SetSafeArea({0, 0, 540, 960});
        store = std::make_unique<engine::KeyValueStore>(storeFile);
        save = std::make_unique<progression::SaveData>(progression::SaveData::Load(*store));
        presentation::Sfx::Init();
        presentation::Sfx::Enabled = save->soundOn;
        presentation::FX::Init();
        net = std::make_unique<online::OnlineServices>(*save, *store, ClientConfig());
        match = std::make_unique<online::MatchService>();
        match->Net = &net->Client;
        rally = std::make_unique<progression::RallyService>(*store);
        ads = std::make_unique<online::AdsService>(*store);
        ui = std::make_unique<menus::GameUI>(stage);
        game = std::make_unique<battle::GameController>(*save, ui->IslandView());
        ui->Init(*game, *net, *match, *rally, *ads, *save);
        matchLink = std::make_unique<battle::OnlineMatchLink>(*match);
        game->OnMatchStarted = [this] { ui->OnMatchStarted(); };
        game->OnRoomClosed = [this](const std::string& reason) { ui->OnRoomClosed(reason); };
        game->Init(matchLink.get());
        stage.Layout();
        Frames(1);
    }
    void TearDown() override {
        game.reset();
        matchLink.reset();
        ui.reset();
        ads.reset();
        rally.reset();
        match.reset();
        net.reset();
        save.reset();
        store.reset();
        engine::Routines().StopAll();
        engine::Time().SetTimeScale(1);
    }

    // Where the server client looks for its server: the build's, which tests never start.
    virtual online::ServerConfig ClientConfig() { return online::ServerConfig::Build(); }

    battle::GameController& Game() { return *game; }
    progression::SaveData& Save() { return *save; }
    menus::GameUI& Ui() { return *ui; }
    engine::ui::EventSystem& Events() { return stage.Events(); }

    // One frame in the frame loop's order: time, updates, routines, network, late updates, queued work.
    void Frame() {
        engine::Time().Advance(1.0 / 60);
        const engine::FrameTime& time = engine::Time();
        game->Update(static_cast<float>(time.DeltaTime()));
        match->Update();
        net->Update();
        stage.Update(time.DeltaTime(), time.UnscaledDeltaTime());
        engine::Routines().Tick();
        engine::net::MainNetwork().Poll();
        ui->LateUpdate();
        stage.FinishFrame();
        engine::MainThreadQueue().Drain();
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) Frame();
    }

    void Tap(const Node* node) {
        ASSERT_NE(node, nullptr);
        stage.Layout();
        Events().Tap(node);
        Frames(1);
    }
    void Tap(const presentation::UIKit::ButtonRef& button) { Tap(button.Background->GetNode()); }

    Node* Find(const std::string& name) { return test_support::Find(stage, name); }
    static std::string LabelOf(const Node* button) { return test_support::LabelOf(button); }
    std::string ToastText() { return Ui().Toaster().Text()->Value; }
};

}  // namespace menus_test
