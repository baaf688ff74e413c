/*
 * Checks the synthesised tones and recorded sounds behind the effects, then the effect player
 * itself. The tone tests work on raw samples: how many there are, how each note's segment rises
 * and fades, and what very short or empty input gives. The last test drives the static player
 * through its whole life, from before Init to muted and enabled, counting what sounds on one
 * output. That player's state is shared by the whole process, so the steps of that test depend on
 * their order.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/log.h"
#include "presentation/sfx.h"

namespace presentation {
namespace {

TEST(SfxTone, SampleCountsFollowTheLengthInFloat) {
    struct Case {
        float length;
        int notes;
        size_t samples;
    };
    // The counts match the float product of length and rate, rounded up: 0.05 * 22050 = 1102.5
    // gives 1103. The precision matters: 0.6f lands just above 13230 and gives 13231, while 0.2f
    // rounds to exactly 4410 in float but would give 4411 if multiplied in double.
    const Case cases[] = {{0.05f, 1, 1103}, {0.12f, 2, 2646}, {0.22f, 3, 4851},
                          {0.25f, 2, 5513}, {0.6f, 4, 13231}, {0.2f, 3, 4410}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        const std::vector<float> notes(static_cast<size_t>(c.notes), 440.0f);
        const engine::AudioClip clip = Sfx::Tone("t", notes, c.length, 0.4f);
        EXPECT_EQ(clip.Frames(), c.samples);
        EXPECT_EQ(clip.Rate(), 22050);
        EXPECT_EQ(clip.Channels(), 1);
        EXPECT_EQ(clip.Name(), "t");
    }
}

TEST(SfxTone, EveryNoteStartsFromSilenceAndStaysWithinItsAmplitude) {
    const float notes[] = {523, 659, 784, 1046};
    const std::vector<float> samples = Sfx::ToneSamples(notes, 0.6f, 0.4f);
    // Whole division gives each note the same share: 13231 / 4 = 3307 samples, and the 3 left over
    // at the end belong to no segment checked here.
    const size_t per = samples.size() / 4;
    for (size_t k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(samples[k * per], 0.0f);
        float loudest = 0;
        for (size_t i = k * per; i < (k + 1) * per; ++i) loudest = std::max(loudest, std::abs(samples[i]));
        EXPECT_GT(loudest, 0.2f);
        EXPECT_LE(loudest, 0.4f * 0.9f);
    }
    // A segment ends near silence: the decay is linear to zero.
    EXPECT_LT(std::abs(samples[per - 1]), 0.01f);
}

TEST(SfxTone, BuildRepeatsItsFirstNote) {
    const float notes[] = {300, 300, 450};
    const std::vector<float> samples = Sfx::ToneSamples(notes, 0.2f, 0.35f);
    // 4410 samples over three notes is 1470 each, a fifteenth of a second: about 20 cycles at 300
    // Hz and 30 at 450 Hz. That gap is why a margin of 5 tells the notes apart, while equal notes
    // may differ by 1 at a segment's edge.
    const size_t per = samples.size() / 3;
    // Count rising zero crossings per segment: the two 300 Hz pulses match, the 450 Hz one is higher.
    auto crossings = [&](size_t k) {
        int n = 0;
        // Starts one sample into the segment because it looks back at i - 1, which must not belong
        // to the note before.
        for (size_t i = k * per + 1; i < (k + 1) * per; ++i) n += samples[i - 1] < 0 && samples[i] >= 0;
        return n;
    };
    EXPECT_NEAR(crossings(0), crossings(1), 1);
    EXPECT_GT(crossings(2), crossings(1) + 5);
}

TEST(SfxTone, FewerSamplesThanNotesStaysFinite) {
    const float notes[] = {100, 200, 300, 400};
    // 0.0001 s is 2.2 samples, 3 when rounded up, so four notes get less than one each. A division
    // by a zero segment length would show here as NaN or infinity.
    for (float s : Sfx::ToneSamples(notes, 0.0001f, 1)) EXPECT_TRUE(std::isfinite(s));
    EXPECT_TRUE(Sfx::ToneSamples({}, 1, 1).empty());
}

TEST(SfxRecorded, TheShippedGunshotsLoad) {
    for (const char* path : {"Sfx/gunshot", "Sfx/fromdistance"}) {
        SCOPED_TRACE(path);
        auto clip = Sfx::Recorded(path);
        // Stops this test before the optional is dereferenced below.
        ASSERT_TRUE(clip.has_value());
        EXPECT_GT(clip->Seconds(), 0.1);
        EXPECT_LT(clip->Seconds(), 2.0);
    }
}

std::string ReadFile(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Moves on by one character after each match, so overlapping matches count too.
size_t Occurrences(const std::string& text, const std::string& word) {
    size_t n = 0;
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++n;
    return n;
}

// The instance lives for the whole process, so its life is one story told in order.
TEST(Sfx, PlaysOnlyWhenInitialisedEnabledAndAvailable) {
    // Sfx keeps playing on it after this test (button presses elsewhere), so it outlives the test.
    static engine::AudioOutput output;
    // Playing before Init must do nothing rather than fail, as no output or clips have been handed
    // over yet.
    Sfx::Play(Sfx::Kind::Victory, 1);
    EXPECT_FALSE(Sfx::HasClip(Sfx::Kind::Tap));
    EXPECT_EQ(output.PlayingCount(), 0u) << "before Init";

    // Without the recorded resources the two kinds are missing: one warning each, then silence.
    const auto folder = std::filesystem::temp_directory_path() / ("sfx_test_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    // Copied into a string before setenv, which may invalidate the pointer that getenv returned.
    const std::string assets = std::getenv("BRAKMOOR_ASSETS") ? std::getenv("BRAKMOOR_ASSETS") : "";
    ::setenv("BRAKMOOR_ASSETS", folder.c_str(), 1);
    engine::Log::SetQuiet(true);
    engine::Log::SetFile(folder / "log.txt");
    Sfx::Init(output);
    // The second Init must change nothing: if it loaded the clips again, each warning below would
    // be logged twice.
    Sfx::Init(output);
    ::setenv("BRAKMOOR_ASSETS", assets.c_str(), 1);
    const std::string log = ReadFile(folder / "log.txt");
    EXPECT_EQ(Occurrences(log, "Sfx: missing sound Sfx/gunshot"), 1u);
    EXPECT_EQ(Occurrences(log, "Sfx: missing sound Sfx/fromdistance"), 1u);
    EXPECT_FALSE(Sfx::HasClip(Sfx::Kind::Gunshot));
    // Relies on the enum's order: the kinds from 0 up to Build need no recorded file, so they have
    // clips even with the empty asset folder.
    for (int kind = 0; kind <= static_cast<int>(Sfx::Kind::Build); ++kind)
        EXPECT_TRUE(Sfx::HasClip(static_cast<Sfx::Kind>(kind))) << kind;

    Sfx::Enabled = false;
    Sfx::Play(Sfx::Kind::Victory, 1);
    EXPECT_EQ(output.PlayingCount(), 0u) << "muted";
    // Enabled is static, so left off it would silence the plays below and those of later tests.
    Sfx::Enabled = true;
    Sfx::Play(Sfx::Kind::Gunshot, 1);
    EXPECT_EQ(output.PlayingCount(), 0u) << "a kind without a clip";
    Sfx::Play(Sfx::Kind::Victory, 1);
    Sfx::Play(Sfx::Kind::Victory, 1);
    EXPECT_EQ(output.PlayingCount(), 2u) << "several effects sound at once";
    output.StopAll();
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace presentation
