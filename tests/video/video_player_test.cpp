// The video player on tiny clips made by the intro generator, through FFmpeg's real decoder.
#include "engine/video/video_player.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "engine/frame_time.h"
#include "engine/video/decoder.h"
#include "intro_generator/intro_scenes.h"

namespace {

namespace fs = std::filesystem;
using engine::video::VideoClip;
using engine::video::VideoPlayer;

class VideoPlayerTest : public ::testing::Test {
  protected:
    fs::path folder = fs::temp_directory_path() /
                      ("bm_video_" + std::to_string(::getpid()) + "_" +
                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    engine::AudioOutput output;
    std::shared_ptr<engine::ui::StreamTexture> target = std::make_shared<engine::ui::StreamTexture>(36, 64);
    std::unique_ptr<VideoPlayer> player = std::make_unique<VideoPlayer>(target, output);
    int prepared = 0, ended = 0;
    std::string error;

    void SetUp() override {
        fs::create_directories(folder);
        engine::Time().SetFixedStep(true);  // every Update gets the picture it asks for
        player->OnPrepared = [this] { ++prepared; };
        player->OnEndReached = [this] { ++ended; };
        player->OnError = [this](const std::string& message) { error = message; };
    }
    void TearDown() override {
        player.reset();
        engine::Time().SetFixedStep(false);
        // Up to 30 s: a busy machine may keep a stopping decoder off the processor for a while.
        for (int i = 0; i < 3000 && engine::video::RunningDecoders() > 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(engine::video::RunningDecoders(), 0) << "a decoder outlived its player";
        output.Close();
        fs::remove_all(folder);
    }

    // A 1 s intro clip at 10 pictures a second.
    VideoClip TenPictures() {
        const fs::path file = folder / "clip.webm";
        std::string why;
        EXPECT_TRUE(intro_generator::WriteClip(file, {intro_generator::Scene::Intro, 36, 64, 10, 1.0}, why)) << why;
        return {"Clip", file};
    }
};

TEST_F(VideoPlayerTest, ShowsThePictureDueNowAndSkipsTheLateOnes) {
    player->SetClip(TenPictures());
    player->Play();  // prepares first, then plays
    EXPECT_FALSE(player->IsPrepared());
    player->Update(0.0);
    ASSERT_EQ(prepared, 1) << error;
    EXPECT_TRUE(player->IsPlaying());
    EXPECT_EQ(target->Version(), 2u) << "the first picture is in the texture";

    // A slow frame of 0.35 s: the pictures at 0.1 and 0.2 s are skipped, the one at 0.3 s shows.
    std::uint64_t version = target->Version();
    int updates = 0;
    while (!ended && updates < 20) {
        player->Update(0.35);
        ++updates;
        EXPECT_LE(target->Version(), version + 1) << "one upload per frame at most";
        version = target->Version();
    }
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(updates, 3) << "the last picture shows from 0.9 s to 1.0 s";
    EXPECT_EQ(version, 5u);
    EXPECT_FALSE(player->IsPlaying());
    EXPECT_TRUE(error.empty()) << error;
}

TEST_F(VideoPlayerTest, AnErrorCarriesTheLibrarysMessage) {
    player->SetClip({"Nothing", folder / "none.webm"});
    player->Prepare();
    for (int i = 0; i < 10 && error.empty(); ++i) player->Update(1.0 / 60);
    EXPECT_EQ(error, "Nothing: No such file or directory");
    EXPECT_FALSE(player->IsPrepared());
    EXPECT_EQ(prepared, 0);
}

TEST_F(VideoPlayerTest, StoppingMidClipEndsTheDecoderAndKeepsThePicture) {
    player->SetClip(TenPictures());
    player->Play();
    player->Update(0);
    player->Update(0.25);
    const std::uint64_t version = target->Version();
    player->Stop();
    player->Update(1.0);
    EXPECT_EQ(target->Version(), version);
    EXPECT_EQ(ended, 0);
    EXPECT_FALSE(player->IsPlaying());
}

}  // namespace
