// The game in a desktop window: the mouse works as a finger; a nearly square window keeps the portrait
// canvas, letterboxed, and a landscape one is used whole.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/game_scene.h"
#include "engine/platform/frame_loop.h"
#include "engine/routine.h"
#include "game_fixture.h"
#include "presentation/screens/ui_root.h"

namespace app_test {
namespace {

TEST(Letterbox, KeepsThePortraitCanvasInAWindowThatIsNotLandscape) {
    struct Case {
        int w, h;
        engine::ui::Rect area;
    } cases[] = {
        {540, 960, {0, 0, 540, 960}},     // the default window: all of it
        {500, 1200, {0, 0, 500, 1200}},   // taller than the canvas: all of it
        {900, 960, {180, 0, 540, 960}},  // nearly square: a centred portrait strip
        {1000, 1000, {218.75f, 0, 562.5f, 1000}},
        {1200, 960, {0, 0, 1200, 960}},  // landscape: all of it, the battle laid out across it
    };
    for (const Case& c : cases) EXPECT_EQ(app::GameScene::Letterbox(c.w, c.h), c.area) << c.w << "x" << c.h;
}

TEST(Letterbox, AResizedWindowKeepsTheCanvasWholeAndCentred) {
    engine::FrameLoop loop({"Brakmoor", 540, 960, true});
    std::string why;
    ASSERT_TRUE(loop.Open(why)) << why;
    auto scene = app::GameScene::Start(loop, "", false);
    loop.RunFrame();

    SDL_SetWindowSize(loop.Window(), 1000, 1200);
    for (int i = 0; i < 3; ++i) loop.RunFrame();
    int width = 0, height = 0;
    loop.OutputSize(width, height);
    ASSERT_EQ(width, 1000) << "the offscreen window did not take the new size";

    engine::ui::Stage& stage = scene->GetStage();
    EXPECT_EQ(stage.ScreenWidth(), 1000);
    EXPECT_EQ(stage.SafeArea(), app::GameScene::Letterbox(1000, 1200));
    engine::ui::Node* safe = scene->Game().Ui().Root().Safe();
    EXPECT_NEAR(safe->GetRect().width, 1080, 0.5) << "the whole reference width, in a strip";
    EXPECT_NEAR(safe->GetRect().height, 1920, 0.5);
    EXPECT_NEAR(safe->ScreenBounds().x, 162.5, 0.5) << "centred";

    // Turned landscape: the whole window, at the landscape scale.
    SDL_SetWindowSize(loop.Window(), 1200, 800);
    for (int i = 0; i < 3; ++i) loop.RunFrame();
    EXPECT_EQ(stage.SafeArea(), (engine::ui::Rect{0, 0, 1200, 800}));
    EXPECT_NEAR(safe->GetRect().height, presentation::UiRoot::LandscapeHeight(800), 0.5);
    EXPECT_NEAR(safe->ScreenBounds().width, 1200, 0.5);
    engine::Routines().StopAll();
}

TEST(Letterbox, TheFirstFrameAlreadyShowsTheIslandFitted) {
    engine::FrameLoop loop({"Brakmoor", 540, 960, true});
    std::string why;
    ASSERT_TRUE(loop.Open(why)) << why;
    auto scene = app::GameScene::Start(loop, "", false);
    loop.RunFrame();
    // Taken after a single frame. If the fit needed a second layout pass, the scale would still
    // change in the frames below.
    const engine::Vec2 first = scene->Game().Ui().MapRoot()->LocalScale;
    for (int i = 0; i < 3; ++i) loop.RunFrame();
    const engine::Vec2 later = scene->Game().Ui().MapRoot()->LocalScale;
    EXPECT_FLOAT_EQ(first.x, later.x);
    EXPECT_FLOAT_EQ(first.y, later.y);
    engine::Routines().StopAll();
}

class MouseTest : public GameTest {
  protected:
    // The window's own events, as SDL reports them, at a node's centre.
    void Click(const Node* node) {
        // The node's place on screen is read next, so the layout has to be current.
        scene->GetStage().Layout();
        engine::Vec2 at = Events().NodeToScreen(node);
        // Press and release both arrive before the next frame, at the same point, and go through
        // the scene's HandleEvent instead of the fixture's Tap, so the handling of mouse events is
        // tested too.
        for (Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
            SDL_Event event{};
            event.type = type;
            event.button.button = SDL_BUTTON_LEFT;
            event.button.x = static_cast<int>(at.x);
            event.button.y = static_cast<int>(at.y);
            scene->HandleEvent(event);
        }
        Frames(1);
    }
};

TEST_F(MouseTest, ClicksOfTheWindowPressButtons) {
    Click(Find("Btn_? How to play"));
    ASSERT_TRUE(presentation::ScreenFramework::IsShown(Ui().Help().GetScreen()));
    Click(Find("Btn_X"));
    // Gives the closed help screen time to go before PLAY is clicked underneath it.
    Frames(20);
    Click(Find("Btn_PLAY"));
    EXPECT_EQ(Game().State, battle::GameState::Playing);
}

}  // namespace
}  // namespace app_test
