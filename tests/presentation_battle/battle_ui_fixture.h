/*
 * Builds a whole battle screen for each test and lets the test play it by hand. SetUp joins the
 * controller, the map view, the HUD and the overlay screens through callbacks, which also record
 * toasts and count returns to the title. A test then calls Play with an island of its own, acts
 * through taps and drags on the stage, and moves time on with Frame, Frames or Seconds. Nothing
 * advances between those calls, so results don't depend on the machine's speed.
 */
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "battle/game_controller.h"
#include "engine/frame_time.h"
#include "engine/key_value_store.h"
#include "engine/routine.h"
#include "engine/ui/ui.h"
#include "presentation/battle/battle_view_assembly.h"
#include "presentation/battle/hud.h"
#include "presentation/battle/pause_screen.h"
#include "presentation/battle/result_screen.h"
#include "presentation/fx.h"
#include "presentation/screens/screen_framework.h"
#include "presentation/screens/toaster.h"
#include "presentation/screens/ui_root.h"
#include "progression/rally_service.h"
#include "progression/save_data.h"
#include "support/island.h"
#include "support/test_folder.h"

namespace presentation_test {

using namespace presentation;
using battle::Owner;
using battle::SectorKind;
using battle::Terrain;
using engine::Vec2;
using engine::ui::Node;

using test_support::Cell;
using test_support::Island;

// The battle side of the interface wired as the game wires it, on a 1080 x 1920 screen (one pixel per
// canvas unit), with the real controller, a real store and the process's clocks and routines.
class BattleUiTest : public testing::Test {
  protected:
    // Members are built from top to bottom and destroyed in reverse, and later ones take
    // references to earlier ones: the store needs the folder, the save needs the store, and the
    // game needs both save and view. Keep this order when adding or moving a member.
    test_support::TestFolder folder;  // a fresh settings file per test
    engine::KeyValueStore store{folder / "settings.json"};
    progression::SaveData save = progression::SaveData::Load(store);
    progression::RallyService rally{store};
    engine::ui::Stage stage;
    UiRoot root{stage};
    BattleViewAssembly view{root.MapRoot()};
    battle::GameController game{save, view};
    // Read through a callback each time the HUD asks, so a test may change it in the middle of a
    // battle.
    bool online = false;
    std::vector<std::string> toasts;
    std::unique_ptr<Hud> hud;
    std::unique_ptr<ScreenFramework> screens;
    std::unique_ptr<ResultScreen> result;
    std::unique_ptr<PauseScreen> pause;
    std::unique_ptr<Toaster> toaster;
    // Counts requests from both the result screen and the pause screen; no title is actually
    // built.
    int titleShown = 0;

    void SetUp() override {
        FX::Init();
        engine::Time().SetTimeScale(1);
        view.Connect(game);
        HudLinks links;
        links.IsOnline = [this] { return online; };
        links.Toast = [this](const std::string& message, Color color) { Toast(message, color); };
        // The pause screen and the toaster don't exist yet when the HUD is built. The callbacks
        // reach them through the fixture only when called, so the HUD must not use them while it
        // is being constructed.
        links.Pause = [this] { pause->Open(); };
        hud = std::make_unique<Hud>(root.Safe(), game, save, rally, links);
        screens = std::make_unique<ScreenFramework>(root.BuildOverlays());
        ResultLinks resultLinks;
        resultLinks.ShowTitle = [this] { ++titleShown; };
        result = std::make_unique<ResultScreen>(*screens, game, save, resultLinks);
        pause = std::make_unique<PauseScreen>(*screens, game, [this] { ++titleShown; });
        toaster = std::make_unique<Toaster>(root.Safe());
        ScreenFramework::HideInstant(result->GetScreen());
        ScreenFramework::HideInstant(pause->GetScreen());
        view.OnToast = [this](const std::string& message, Color color) { Toast(message, color); };
        view.OnResult = [this] { result->ShowResult(); };
        stage.FinishFrame();
    }

    void TearDown() override {
        // Routines belong to the process, not the fixture. Stopping them here, before the members
        // are destroyed, keeps one from running on in the next test with objects that are gone.
        engine::Routines().StopAll();
        engine::Time().SetTimeScale(1);
    }

    void Toast(const std::string& message, Color color) {
        toasts.push_back(message);
        toaster->Toast(message, color);
    }

    // Starts the current level on a hand-made island.
    void Play(battle::GameMap map) {
        // The hand-made map goes in after the level is built and before play begins, so the battle
        // starts on it.
        game.BuildLevel();
        game.UseMap(std::move(map));
        game.BeginPlay();
        Frames(2);  // lays the island out and fits it into the map area
    }

    // One frame as the frame loop runs it, at 60 frames per second.
    void Frame() {
        engine::Time().Advance(1.0 / 60);
        const double dt = engine::Time().DeltaTime(), realDt = engine::Time().UnscaledDeltaTime();
        stage.Update(dt, realDt);
        // The game gets only scaled time, so it stands still at time scale 0, while the stage also
        // gets real time. The HUD and root update after it and therefore show this frame's state.
        game.Update(static_cast<float>(dt));
        engine::Routines().Tick();
        pause->ShowIfPaused();
        hud->Update();
        root.LateUpdate(game.Map);
        stage.FinishFrame();
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) Frame();
    }
    // Rounds to the nearest frame: 0.25 s gives 15 frames, and anything under half a frame gives
    // none.
    void Seconds(double seconds) { Frames(static_cast<int>(seconds * 60 + 0.5)); }

    // A node's centre in canvas units (what the synthetic input speaks).
    Vec2 CanvasCentre(const Node* node) const {
        // Screen pixels divided by the canvas scale: at a factor of 0.5, pixel 270 is canvas unit
        // 540.
        return node->ScreenCenter() * (1 / root.Canvas()->ScaleFactor());
    }
    SectorView* ViewOf(int id) const { return view.ViewOf(id); }
    void TapSector(int id) { stage.Events().Tap(ViewOf(id)->Fill()); }
    void DragSectors(int from, int to) {
        // Both sectors need a view that is already laid out, so call Play first. From x 100 to x
        // 500 the pointer passes 100, 200, 400 and 500.
        const Vec2 a = CanvasCentre(ViewOf(from)->Fill()), b = CanvasCentre(ViewOf(to)->Fill());
        stage.Events().DragAlong({a, a + (b - a) * 0.25f, a + (b - a) * 0.75f, b});
    }
    void TapNode(const Node* node) { stage.Events().Tap(node); }

    static std::string Label(const Node* button) {
        return button->FindChild("Label")->GetComponent<engine::ui::Text>()->Value;
    }
    static Color Tint(const Node* node) { return node->GetGraphic()->Color; }
};

}  // namespace presentation_test
