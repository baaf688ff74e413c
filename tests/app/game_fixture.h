#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/game_scene.h"
#include "engine/frame_time.h"
#include "engine/platform/frame_loop.h"
#include "engine/routine.h"
#include "engine/ui/selectable.h"
#include "engine/ui/text.h"
#include "presentation/battle/sector_view.h"
#include "support/interface_search.h"
#include "support/island.h"
#include "support/test_folder.h"

namespace app_test {

using battle::Owner;
using engine::ui::Node;

using test_support::Cell;
using test_support::Island;

// The whole game as it starts up, on a settings store in a fresh folder, stepped frame by frame through
// the real frame loop without a window (nothing is drawn). Input goes through the real event system.
class GameTest : public ::testing::Test {
  protected:
    test_support::TestFolder folder;
    std::filesystem::path storeFile = folder / "settings.json";
    std::unique_ptr<engine::FrameLoop> loop;
    std::shared_ptr<app::GameScene> scene;

    void SetUp() override {
        std::filesystem::create_directories(folder);
        Prepare();
        StartGame();
    }
    void TearDown() override { StopGame(); }
    // Runs before the game starts: tests write a save into the store here.
    virtual void Prepare() {}

    void StartGame() {
        loop = std::make_unique<engine::FrameLoop>(engine::WindowOptions{"Brakmoor", 540, 960, true});
        scene = app::GameScene::Start(*loop, storeFile, false);
        Frames(1);
    }
    void StopGame() {
        scene.reset();
        loop.reset();
        engine::Routines().StopAll();
        engine::Time().SetTimeScale(1);
    }

    app::GameBootstrap& Boot() { return scene->Game(); }
    battle::GameController& Game() { return Boot().Game(); }
    progression::SaveData& Save() { return Boot().Save(); }
    menus::GameUI& Ui() { return Boot().Ui(); }
    engine::ui::EventSystem& Events() { return scene->GetStage().Events(); }

    void Frames(int n) {
        for (int i = 0; i < n; ++i) loop->RunFrame();
    }
    void Seconds(double s) { Frames(static_cast<int>(s * 60 + 0.5)); }
    // Steps until the condition holds, for at most `seconds`; whether it came true.
    bool RunUntil(const std::function<bool()>& done, double seconds) {
        for (int i = 0; i < seconds * 60; ++i) {
            if (done()) return true;
            loop->RunFrame();
        }
        return done();
    }

    void Tap(const Node* node) {
        ASSERT_NE(node, nullptr);
        scene->GetStage().Layout();
        Events().Tap(node);
        Frames(1);
    }
    void Tap(const presentation::UIKit::ButtonRef& button) { Tap(button.Background->GetNode()); }
    // A finger pressed on one node, moved across and lifted over another.
    void Drag(const Node* from, const Node* to) {
        scene->GetStage().Layout();
        engine::Vec2 a = Events().NodeToScreen(from), b = Events().NodeToScreen(to);
        Events().PointerDown(0, a);
        for (int i = 1; i <= 8; ++i)
            Events().PointerMove(0, {a.x + (b.x - a.x) * i / 8, a.y + (b.y - a.y) * i / 8});
        Events().PointerUp(0, b);
        Frames(1);
    }
    void PressKey(SDL_Keycode key) {
        SDL_Event event{};
        event.type = SDL_KEYDOWN;
        event.key.keysym.sym = key;
        scene->HandleEvent(event);
        Frames(1);
    }

    Node* Find(const std::string& name) { return test_support::Find(scene->GetStage(), name); }
    static std::string LabelOf(const Node* button) { return test_support::LabelOf(button); }

    Node* SectorNode(const battle::Sector& sector) {
        presentation::SectorView* view = Ui().IslandView().ViewOf(sector.Id);
        return view ? view->Fill() : nullptr;
    }
    battle::Sector& PlayerCastle() {
        for (battle::Sector& s : Game().Map.Sectors)
            if (s.Owner == Owner::Player && s.Kind == battle::SectorKind::HQ) return s;
        ADD_FAILURE() << "no castle of the player";
        return Game().Map.Sectors.front();
    }

    // The title's PLAY button, as the player taps it.
    void PressPlay() {
        Tap(Find("Btn_PLAY"));
        Frames(20);  // the title fades out
    }
    std::string ToastText() { return Ui().Toaster().Text()->Value; }
};

}  // namespace app_test
