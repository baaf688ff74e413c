#pragma once
#include <gtest/gtest.h>

#include "battle/game_map.h"
#include "engine/frame_time.h"
#include "engine/routine.h"
#include "engine/ui/ui.h"
#include "presentation/fx.h"
#include "presentation/screens/screen_framework.h"
#include "presentation/screens/toaster.h"
#include "presentation/screens/ui_root.h"

namespace presentation_test {

using namespace presentation;
using engine::Vec2;
using engine::ui::Node;

// The interface's root with its layer of screens and the toast, as the game builds them, on a
// 1080 x 1920 screen (one pixel per canvas unit), with the process's clocks and routines. The island
// the root fits is `map` (none unless a test sets one).
class ScreensTest : public testing::Test {
  protected:
    engine::ui::Stage stage;
    UiRoot root{stage};
    ScreenFramework screens{root.BuildOverlays()};
    Toaster toaster{root.Safe()};
    battle::GameMap map;

    void SetUp() override {
        FX::Init();
        engine::Time().SetTimeScale(1);
        stage.FinishFrame();
    }

    void TearDown() override {
        engine::Routines().StopAll();
        engine::Time().SetTimeScale(1);
    }

    // One frame as the frame loop runs it, at 60 frames per second.
    void Frame() {
        engine::Time().Advance(1.0 / 60);
        stage.Update(engine::Time().DeltaTime(), engine::Time().UnscaledDeltaTime());
        engine::Routines().Tick();
        root.LateUpdate(map);
        stage.FinishFrame();
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) Frame();
    }
    void Seconds(double seconds) { Frames(static_cast<int>(seconds * 60 + 0.5)); }

    // A node's centre in canvas units (what the synthetic input speaks).
    Vec2 CanvasCentre(const Node* node) const {
        return node->ScreenCenter() * (1 / root.Canvas()->ScaleFactor());
    }
    void TapNode(const Node* node) { stage.Events().Tap(node); }
};

}  // namespace presentation_test
