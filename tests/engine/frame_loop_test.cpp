/*
 * Drives a real FrameLoop on SDL's offscreen driver and checks what a frame does: the order of its
 * work, its clocks, quitting, background notices and screenshots. The fixture opens a fresh loop
 * for each test; the test then sets the hooks it needs and calls Run or RunFrame. Time(),
 * Routines() and MainThreadQueue() are reached through global functions and outlive a test. Tests
 * therefore measure clocks as differences and undo what they change there.
 */
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/action_queue.h"
#include "engine/frame_time.h"
#include "engine/log.h"
#include "engine/platform/frame_loop.h"
#include "engine/routine.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {

struct FrameLoopTest : ::testing::Test {
    FrameLoop loop{WindowOptions{"test", 120, 200, true}};
    void SetUp() override {
        Log::SetQuiet(true);
        std::string error;
        // A machine without a usable driver skips the test instead of failing it. GoogleTest still
        // calls TearDown after a skip, so the log does not stay quiet.
        if (!loop.Open(error)) GTEST_SKIP() << "SDL cannot start the offscreen driver: " << error;
    }
    void TearDown() override { Log::SetQuiet(false); }
};

// Waits before its first entry, so starting it logs nothing and the first "routine" belongs to the
// first frame.
Routine Record(std::vector<std::string>& log) {
    for (;;) {
        co_await NextFrame();
        log.push_back("routine");
    }
}

}  // namespace

TEST(WindowSize, APortraitWindowShrinksToFitTheDisplayKeepingItsShape) {
    struct Case {
        int areaWidth, areaHeight, width, height;
    } cases[] = {
        {1920, 1080, 540, 960},  // a full HD display holds 540 x 960 in 90 % of its height
        {1366, 728, 368, 655},   // a small laptop: 90 % of the usable height, 9 : 16
        {800, 1280, 540, 960},   // a portrait display with room
        {500, 2000, 450, 800},   // narrower than the window
        {0, 0, 540, 960},        // no display facts: as asked
    };
    // For the 1366 x 728 area, 90 % of the height is 655.2, cut to 655, and 655 x 9 / 16 = 368.4
    // gives a width of 368. In the 500 x 2000 area the width is the limit: 450, and 450 x 16 / 9 =
    // 800.
    for (const Case& c : cases) {
        int width = 540, height = 960;
        FitInside(width, height, c.areaWidth, c.areaHeight);
        EXPECT_EQ(width, c.width) << c.areaWidth << "x" << c.areaHeight;
        EXPECT_EQ(height, c.height) << c.areaWidth << "x" << c.areaHeight;
    }
}

TEST_F(FrameLoopTest, RunsEachFramesWorkInTheOrderOfTheMainLoop) {
    std::vector<std::string> log;
    loop.OnUpdate = [&] {
        log.push_back("update");
        // Posted during the update, yet expected after the network step of the same frame: the
        // queue has its own place just before drawing.
        MainThreadQueue().Post([&] { log.push_back("queue"); });
    };
    loop.OnLateUpdate = [&] { log.push_back("late"); };
    loop.OnNetwork = [&] { log.push_back("network"); };
    loop.OnDraw = [&](SDL_Renderer* renderer) {
        EXPECT_EQ(renderer, loop.Renderer());
        log.push_back("draw");
        return true;
    };
    RoutineHandle routine = Routines().Start(Record(log), "recorder");
    loop.Run(3);
    routine.Stop();
    // The recorder holds a reference to the local log, so it must be stopped before the test
    // returns. This extra tick comes before the comparison, so an entry written after Stop would
    // show up as a mismatch.
    Routines().Tick();
    std::vector<std::string> frame = {"update", "routine", "late", "network", "queue", "draw"};
    std::vector<std::string> expected;
    for (int i = 0; i < 3; ++i) expected.insert(expected.end(), frame.begin(), frame.end());
    EXPECT_EQ(log, expected);
}

TEST_F(FrameLoopTest, HeadlessFramesAdvanceBothClocksByAFixedStep) {
    long frames = Time().FrameCount();
    double real = Time().RealTime(), game = Time().GameTime();
    std::vector<double> steps;
    loop.OnUpdate = [&] { steps.push_back(Time().UnscaledDeltaTime()); };
    loop.Run(2);
    Time().SetTimeScale(0);
    loop.RunFrame();
    // The clock is shared with later tests, so the normal scale has to be put back.
    Time().SetTimeScale(1);
    ASSERT_EQ(steps.size(), 3u);
    for (double step : steps) EXPECT_DOUBLE_EQ(step, 1.0 / 60);
    EXPECT_EQ(Time().FrameCount(), frames + 3);
    EXPECT_NEAR(Time().RealTime() - real, 3.0 / 60, 1e-12);
    EXPECT_NEAR(Time().GameTime() - game, 2.0 / 60, 1e-12);  // scale 0 froze the third frame
}

TEST_F(FrameLoopTest, QuitStopsTheRun) {
    int updates = 0;
    loop.OnUpdate = [&] {
        if (++updates == 2) loop.Quit();
    };
    loop.Run(100);
    EXPECT_EQ(updates, 2);
    EXPECT_TRUE(loop.QuitRequested());
}

TEST_F(FrameLoopTest, MinimisingAndRestoringReachTheSubscribersOnceEach) {
    std::vector<bool> heard;
    loop.SubscribeBackground([&](bool background) { heard.push_back(background); });
    auto push = [&](Uint8 what) {
        SDL_Event event{};
        event.type = SDL_WINDOWEVENT;
        event.window.event = what;
        event.window.windowID = SDL_GetWindowID(loop.Window());
        SDL_PushEvent(&event);
    };
    std::vector<Uint32> seen;
    loop.OnEvent = [&](const SDL_Event& e) { seen.push_back(e.type); };
    push(SDL_WINDOWEVENT_MINIMIZED);
    push(SDL_WINDOWEVENT_HIDDEN);  // still in the background: no second call
    loop.RunFrame();
    EXPECT_TRUE(loop.InBackground());
    push(SDL_WINDOWEVENT_RESTORED);
    loop.RunFrame();
    SDL_Event app{};
    // App events drive the same background state as window events. Both are handled in one frame
    // and still give two calls, so changes are reported as they come, not as a final state per
    // frame.
    app.type = SDL_APP_WILLENTERBACKGROUND;
    SDL_PushEvent(&app);
    app.type = SDL_APP_DIDENTERFOREGROUND;
    SDL_PushEvent(&app);
    loop.RunFrame();
    EXPECT_EQ(heard, (std::vector<bool>{true, false, true, false}));
    EXPECT_FALSE(loop.InBackground());
    EXPECT_GE(seen.size(), 5u);  // every event reaches OnEvent too
}

TEST_F(FrameLoopTest, WritesTheLastFrameAsAPng) {
    int frame = 0;
    loop.OnDraw = [&](SDL_Renderer* renderer) {
        ++frame;
        // Earlier frames are green; only the last one, red with a blue corner, may show.
        if (frame < 3)
            SDL_SetRenderDrawColor(renderer, 0, 255, 0, 255);
        else
            SDL_SetRenderDrawColor(renderer, 200, 30, 40, 255);
        SDL_RenderClear(renderer);
        SDL_Rect corner{0, 0, 10, 10};
        SDL_SetRenderDrawColor(renderer, 0, 0, 255, 255);
        SDL_RenderFillRect(renderer, &corner);
        return true;
    };
    loop.Run(3);
    int w = 0, h = 0;
    loop.OutputSize(w, h);
    EXPECT_EQ(w, 120);
    EXPECT_EQ(h, 200);
    // The process id keeps parallel runs apart. The directory does not exist yet, so saving has to
    // create it.
    fs::path file = fs::temp_directory_path() / ("bm_shot_" + std::to_string(::getpid())) / "frame.png";
    ASSERT_TRUE(loop.SaveScreenshot(file));
    SDL_Surface* loaded = IMG_Load(file.string().c_str());
    ASSERT_NE(loaded, nullptr) << IMG_GetError();
    // RGBA32 means the bytes R, G, B, A in memory on any processor, which the indexing in pixel
    // relies on. Rows may be padded, so it steps by pitch, not by width x 4.
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(loaded);
    ASSERT_NE(rgba, nullptr);
    EXPECT_EQ(rgba->w, 120);
    EXPECT_EQ(rgba->h, 200);
    auto pixel = [&](int x, int y) {
        const Uint8* p = static_cast<const Uint8*>(rgba->pixels) + y * rgba->pitch + x * 4;
        return std::vector<int>{p[0], p[1], p[2], p[3]};
    };
    EXPECT_EQ(pixel(60, 100), (std::vector<int>{200, 30, 40, 255}));
    EXPECT_EQ(pixel(2, 2), (std::vector<int>{0, 0, 255, 255}));
    SDL_FreeSurface(rgba);
    fs::remove_all(file.parent_path());
}

TEST_F(FrameLoopTest, AScreenshotIntoAnUnwritablePlaceFailsWithoutCrashing) {
    loop.Run(1);
    // A plain file stands where the directory should be. Unlike missing permissions, this stops
    // even a root user from writing below it.
    fs::path blocker = fs::temp_directory_path() / ("bm_blocker_" + std::to_string(::getpid()));
    {
        std::FILE* f = std::fopen(blocker.c_str(), "w");
        if (f) std::fclose(f);
    }
    EXPECT_FALSE(loop.SaveScreenshot(blocker / "shot.png"));
    fs::remove(blocker);
}
