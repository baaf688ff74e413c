// The intro overlay over a stage of its own, playing tiny clips made by the intro generator through
// the real decoder. Frames run at a fixed step, so the player waits for its pictures and every run
// sees the same frames.
#include "presentation/intro_video.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "engine/frame_time.h"
#include "engine/log.h"
#include "engine/ui/selectable.h"
#include "engine/video/decoder.h"
#include "intro_generator/intro_scenes.h"

namespace {

namespace fs = std::filesystem;
using presentation::IntroVideo;

constexpr double kStep = 1.0 / 60;

class IntroVideoTest : public ::testing::Test {
  protected:
    fs::path folder = fs::temp_directory_path() /
                      ("bm_intro_" + std::to_string(::getpid()) + "_" +
                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::unique_ptr<engine::ui::Stage> owned = std::make_unique<engine::ui::Stage>();
    engine::ui::Stage& stage = *owned;
    int titleTaps = 0;
    std::string oldAssets;

    void SetUp() override {
        fs::remove_all(folder);
        fs::create_directories(folder / "Video");
        if (const char* assets = std::getenv("BRAKMOOR_ASSETS")) oldAssets = assets;
        setenv("BRAKMOOR_ASSETS", folder.c_str(), 1);
        engine::Log::SetFile(folder / "log.txt");
        engine::Time().SetFixedStep(true);
        stage.SetScreenSize(540, 960);
        // The title underneath: one big button that counts its taps.
        engine::ui::Node* title = stage.AddCanvas("Title", 0)->Root()->AddChild("Btn_PLAY");
        title->AnchorMin = {0, 0};
        title->AnchorMax = {1, 1};
        title->SizeDelta = {0, 0};
        title->AddComponent<engine::ui::Image>();
        title->AddComponent<engine::ui::Button>()->OnClick.AddListener([this] { ++titleTaps; });
    }
    void TearDown() override {
        owned.reset();  // the intro and its player go first
        engine::Time().SetTimeScale(1);
        engine::Time().SetFixedStep(false);
        // Decoders stop on their own once told; wait for them so the next test starts clean.
        for (int i = 0; i < 500 && engine::video::RunningDecoders() > 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        setenv("BRAKMOOR_ASSETS", oldAssets.c_str(), 1);
        fs::remove_all(folder);
    }

    fs::path Clip(const char* name) { return folder / "Video" / (std::string(name) + ".webm"); }
    // A tiny clip of the scene, `seconds` long, at 10 pictures a second.
    void MakeClip(intro_generator::Scene scene, double seconds) {
        std::string error;
        ASSERT_TRUE(intro_generator::WriteClip(Clip(intro_generator::ResourceName(scene)),
                                               {scene, 36, 64, 10, seconds}, error))
            << error;
    }
    void MakeBoth(double seconds) {
        MakeClip(intro_generator::Scene::Logo, seconds);
        MakeClip(intro_generator::Scene::Intro, seconds);
    }

    // One frame as the game runs it: both clocks advance, behaviours update, destruction and layout follow.
    void Frame() {
        engine::Time().Advance(kStep);
        stage.Update(engine::Time().DeltaTime(), engine::Time().UnscaledDeltaTime());
        stage.FinishFrame();
    }
    void Seconds(double s) {
        for (int i = 0; i < static_cast<int>(s * 60 + 0.5); ++i) Frame();
    }
    bool OverlayShown() const {
        for (engine::ui::Canvas* canvas : stage.Canvases())
            if (canvas->SortOrder == IntroVideo::SortOrder) return true;
        return false;
    }
    // Frames until the condition holds, at most `seconds`; whether it did.
    bool RunUntil(const std::function<bool()>& done, double seconds) {
        for (int i = 0; i < seconds * 60 && !done(); ++i) Frame();
        return done();
    }
    void TapScreen() {
        stage.Layout();
        stage.Events().Tap(engine::Vec2{540, 960});
    }
    std::string Log() {
        std::ifstream in(folder / "log.txt");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    static std::string Playing(const IntroVideo* intro) {
        const auto& clip = intro->Player().Clip();
        return clip ? clip->name : "";
    }
};

// Both clips end within 1.5 s, so the skip hint never shows; the poster shows until the first is
// ready, a dip joins them, and the overlay fades out and is gone. A paused game changes none of it.
TEST_F(IntroVideoTest, PlaysBothClipsInRealTimeThenRemovesItself) {
    MakeBoth(0.3);
    std::string error;
    ASSERT_TRUE(intro_generator::WritePoster(folder / "Video" / "IntroPoster.png", 36, 64, error)) << error;
    for (float scale : {1.0f, 0.0f}) {
        SCOPED_TRACE(scale);
        engine::Time().SetTimeScale(scale);
        IntroVideo* intro = IntroVideo::Play(stage, true);
        ASSERT_NE(intro, nullptr);
        ASSERT_NE(intro->Picture()->Texture, nullptr) << "the poster";
        EXPECT_NE(intro->Picture()->Texture, intro->Player().Target());
        EXPECT_EQ(Playing(intro), "QuellantLogo");
        Frame();
        EXPECT_TRUE(intro->Player().IsPlaying());
        EXPECT_EQ(intro->Picture()->Texture, intro->Player().Target());

        int frames = 1;
        float hint = 0;
        bool sawIntro = false;
        while (OverlayShown() && frames < 600) {
            hint = std::max(hint, intro->SkipHint()->Color.a);
            sawIntro = sawIntro || (Playing(intro) == "IntroVideo" && intro->Player().IsPlaying());
            Frame();
            ++frames;
        }
        EXPECT_TRUE(sawIntro);
        EXPECT_FALSE(OverlayShown());
        EXPECT_EQ(stage.Canvases().size(), 1u);
        EXPECT_EQ(hint, 0.0f);
        // 0.3 s, a 0.25 s dip, 0.3 s and the 0.4 s fade: the clips play at their own pace.
        EXPECT_NEAR(frames * kStep, 1.25, 0.15);
    }
}

TEST_F(IntroVideoTest, TheSoundFollowsTheSavedSetting) {
    MakeBoth(0.3);
    for (bool soundOn : {true, false}) {
        IntroVideo* intro = IntroVideo::Play(stage, soundOn);
        ASSERT_NE(intro, nullptr);
        Frame();
        EXPECT_EQ(intro->Player().Muted(), !soundOn);
        EXPECT_EQ(intro->Player().Volume(), 1.0f);
        ASSERT_TRUE(RunUntil([&] { return !OverlayShown(); }, 5));
    }
}

TEST_F(IntroVideoTest, ATapDuringTheLogoDipsToBlackAndStartsTheIntro) {
    MakeBoth(3);
    IntroVideo* intro = IntroVideo::Play(stage, true);
    ASSERT_NE(intro, nullptr);
    Seconds(0.5);
    TapScreen();
    EXPECT_TRUE(intro->Switching());
    Seconds(0.1);
    const float v = intro->Picture()->Color.r;
    EXPECT_GT(v, 0.0f);
    EXPECT_LT(v, 1.0f);
    EXPECT_FLOAT_EQ(intro->Player().Volume(), v);
    TapScreen();  // ignored while dipping
    EXPECT_EQ(intro->ClipsLeft(), 1u);
    ASSERT_TRUE(RunUntil([&] { return Playing(intro) == "IntroVideo"; }, 0.3));
    EXPECT_FALSE(intro->Switching());
    Frame();
    EXPECT_TRUE(intro->Player().IsPlaying());
    EXPECT_EQ(intro->Picture()->Color, (engine::Color{1, 1, 1, 1}));
    EXPECT_EQ(titleTaps, 0) << "the overlay took the taps";
}

TEST_F(IntroVideoTest, ATapDuringTheIntroFadesOutAndTheTitleTakesTapsAtOnce) {
    MakeBoth(3);
    IntroVideo* intro = IntroVideo::Play(stage, true);
    ASSERT_NE(intro, nullptr);
    Seconds(0.2);
    TapScreen();
    ASSERT_TRUE(RunUntil([&] { return intro->Player().IsPlaying() && Playing(intro) == "IntroVideo"; }, 1));
    TapScreen();
    EXPECT_TRUE(intro->Finishing());
    EXPECT_EQ(titleTaps, 0);
    Seconds(0.2);
    EXPECT_NEAR(intro->Group()->Alpha, 0.5f, 0.05f);
    TapScreen();
    EXPECT_EQ(titleTaps, 1) << "the title underneath takes taps during the fade";
    Seconds(0.25);
    EXPECT_FALSE(OverlayShown());
}

TEST_F(IntroVideoTest, AMissingClipIsLeftOutAndWithNeitherNothingShows) {
    EXPECT_EQ(IntroVideo::Play(stage, true), nullptr);
    EXPECT_FALSE(OverlayShown());

    MakeClip(intro_generator::Scene::Intro, 0.3);
    IntroVideo* intro = IntroVideo::Play(stage, true);
    ASSERT_NE(intro, nullptr);
    EXPECT_EQ(Playing(intro), "IntroVideo");
    EXPECT_EQ(intro->ClipsLeft(), 0u);
    EXPECT_EQ(intro->Picture()->Texture, nullptr) << "no poster: blank until the clip is ready";
    ASSERT_TRUE(RunUntil([&] { return !OverlayShown(); }, 1.5));
}

// Where no clip can play (the browser's pack holds only the poster), the poster stands as long as a
// clip is given to start, then fades, and a tap skips it as it skips a clip.
TEST_F(IntroVideoTest, APosterWithoutClipsStandsForTheLoadTimeThenFades) {
    std::string error;
    ASSERT_TRUE(intro_generator::WritePoster(folder / "Video" / "IntroPoster.png", 36, 64, error)) << error;
    IntroVideo* intro = IntroVideo::Play(stage, true);
    ASSERT_NE(intro, nullptr);
    EXPECT_EQ(Playing(intro), "");
    Seconds(3.9);
    ASSERT_NE(intro->Picture()->Texture, nullptr) << "the poster";
    EXPECT_EQ(intro->Picture()->Color.r, 1.0f);
    EXPECT_FALSE(intro->Finishing());
    ASSERT_TRUE(RunUntil([&] { return !OverlayShown(); }, 0.7)) << "given up at 4 s, then the 0.4 s fade";

    intro = IntroVideo::Play(stage, true);
    ASSERT_NE(intro, nullptr);
    Seconds(0.5);
    TapScreen();
    EXPECT_TRUE(intro->Finishing());
    ASSERT_TRUE(RunUntil([&] { return !OverlayShown(); }, 0.5));
}

TEST_F(IntroVideoTest, ACorruptClipIsLoggedAndSkipped) {
    MakeClip(intro_generator::Scene::Intro, 0.3);
    std::ofstream(Clip("QuellantLogo"), std::ios::binary) << std::string(4096, '\x5a');
    IntroVideo* intro = IntroVideo::Play(stage, true);
    ASSERT_NE(intro, nullptr);
    ASSERT_TRUE(RunUntil([&] { return Playing(intro) == "IntroVideo"; }, 1));
    EXPECT_NE(Log().find("Intro video: QuellantLogo: "), std::string::npos) << Log();
    ASSERT_TRUE(RunUntil([&] { return !OverlayShown(); }, 2));
}

// A logo that never opens (a pipe nobody writes to) is given up 4 s after it started.
TEST_F(IntroVideoTest, AClipThatNeverPreparesIsSkippedAfterFourSeconds) {
    MakeClip(intro_generator::Scene::Intro, 0.3);
    ASSERT_EQ(::mkfifo(Clip("QuellantLogo").c_str(), 0600), 0);
    const int writer = ::open(Clip("QuellantLogo").c_str(), O_RDWR);  // holds the pipe open, silent
    ASSERT_GE(writer, 0);
    IntroVideo* intro = IntroVideo::Play(stage, true);
    ASSERT_NE(intro, nullptr);
    Seconds(3.9);
    EXPECT_EQ(Playing(intro), "QuellantLogo");
    EXPECT_FALSE(intro->Switching());
    EXPECT_FLOAT_EQ(intro->SkipHint()->Color.a, 0.7f) << "the hint shows after 2 s";
    Seconds(0.2);
    EXPECT_TRUE(intro->Switching());
    ASSERT_TRUE(RunUntil([&] { return Playing(intro) == "IntroVideo" && intro->Player().IsPlaying(); }, 0.5));
    ::close(writer);  // the stalled decoder sees the end of the pipe and stops
    ASSERT_TRUE(RunUntil([&] { return !OverlayShown(); }, 1.5));
}

}  // namespace
