/*
 * Tests sample clips, the mixer that sums them, and the device output that plays them. Clips are
 * built from literal samples or a small hand-written WAV, so each expected value can be worked out
 * on paper. The mixer tests need no sound device: the test calls Mix itself and so decides how
 * many frames are consumed. The last test opens a device, where playback runs on another thread
 * and has to be polled. Tests that expect failures silence the log, which is shared state, and
 * must turn it back on before they leave.
 */
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "engine/log.h"
#include "engine/platform/audio.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {

// A 16-bit PCM WAV file, written by hand so the test needs no asset.
void WriteWav(const fs::path& file, const std::vector<std::int16_t>& samples, int rate, int channels) {
    // Writes the value's bytes as they lie in memory, which matches WAV's little-endian fields on
    // a little-endian machine.
    auto u32 = [](std::ofstream& out, std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [](std::ofstream& out, std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    std::ofstream out(file, std::ios::binary);
    std::uint32_t bytes = static_cast<std::uint32_t>(samples.size() * 2);
    out.write("RIFF", 4);
    // The RIFF size counts what follows it: 4 bytes of "WAVE", 24 of format chunk and 8 of data
    // header make 36. With 2000 samples the field is 4036.
    u32(out, 36 + bytes);
    out.write("WAVEfmt ", 8);
    u32(out, 16);
    u16(out, 1);
    u16(out, static_cast<std::uint16_t>(channels));
    u32(out, static_cast<std::uint32_t>(rate));
    // Bytes per second, then bytes per frame: 22050 Hz in stereo gives 88200 and 4.
    u32(out, static_cast<std::uint32_t>(rate * channels * 2));
    u16(out, static_cast<std::uint16_t>(channels * 2));
    u16(out, 16);
    out.write("data", 4);
    u32(out, bytes);
    out.write(reinterpret_cast<const char*>(samples.data()), bytes);
}

// The default rate equals the mixers' 48000, so no resampling blurs the expected sums.
AudioClip Constant(float value, std::size_t frames, int rate = 48000, int channels = 1) {
    std::vector<float> samples(frames * channels, value);
    return AudioClip::FromFloat(samples, rate, channels);
}

}  // namespace

TEST(AudioClip, FromSamplesKnowsItsLength) {
    std::vector<float> stereo(2 * 441, 0.25f);
    AudioClip clip = AudioClip::FromFloat(stereo, 44100, 2, "tone");
    EXPECT_EQ(clip.Rate(), 44100);
    EXPECT_EQ(clip.Channels(), 2);
    EXPECT_EQ(clip.Frames(), 441u);
    EXPECT_EQ(clip.SampleCount(), 882u);
    EXPECT_NEAR(clip.Seconds(), 0.01, 1e-9);
    EXPECT_EQ(clip.Name(), "tone");
    EXPECT_FALSE(clip.Empty());

    // Five samples at two channels make 5 / 2 = 2 whole frames, so the 100 is dropped.
    std::vector<std::int16_t> pcm = {0, 16384, -32768, 32767, 100};  // the odd last sample is half a frame
    AudioClip fromInt = AudioClip::FromInt16(pcm, 22050, 2);
    EXPECT_EQ(fromInt.Frames(), 2u);
    EXPECT_EQ(fromInt.SampleCount(), 4u);
    ASSERT_EQ(fromInt.Samples().size(), 4u);
    // Samples are divided by 32768: 16384 gives 0.5 and -32768 exactly -1. The largest, 32767,
    // gives 0.99997, hence the tolerance below.
    EXPECT_FLOAT_EQ(fromInt.Samples()[1], 0.5f);
    EXPECT_FLOAT_EQ(fromInt.Samples()[2], -1.0f);
    EXPECT_NEAR(fromInt.Samples()[3], 1.0f, 1e-4);
}

TEST(AudioClip, BadFormatsGiveAnEmptyClip) {
    std::vector<float> samples(10, 0.1f);
    // A zero rate, zero channels or no samples yields an empty clip rather than an error.
    EXPECT_TRUE(AudioClip::FromFloat(samples, 0, 1).Empty());
    EXPECT_TRUE(AudioClip::FromFloat(samples, 44100, 0).Empty());
    EXPECT_TRUE(AudioClip::FromFloat({}, 44100, 1).Empty());
    EXPECT_TRUE(AudioClip().Empty());
    EXPECT_EQ(AudioClip().SampleCount(), 0u);
}

TEST(AudioClip, LoadsAWavFileWithoutAnAudioDevice) {
    // The process id keeps test runs going on at the same time from sharing a file.
    fs::path file = fs::temp_directory_path() / ("bm_clip_" + std::to_string(::getpid()) + ".wav");
    std::vector<std::int16_t> samples(2 * 1000);
    // Samples are interleaved, so even indices are the left channel (8192 / 32768 = 0.25) and odd
    // ones the right (-0.25). Swapped or merged channels would show.
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<std::int16_t>(i % 2 ? -8192 : 8192);
    WriteWav(file, samples, 22050, 2);
    auto clip = AudioClip::LoadWav(file);
    // Removed before the ASSERT, which would leave the test at once and the file behind.
    fs::remove(file);
    ASSERT_TRUE(clip.has_value());
    EXPECT_EQ(clip->Rate(), 22050);
    EXPECT_EQ(clip->Channels(), 2);
    EXPECT_EQ(clip->Frames(), 1000u);
    EXPECT_NEAR(clip->Samples()[0], 0.25f, 1e-4);
    EXPECT_NEAR(clip->Samples()[1], -0.25f, 1e-4);
}

TEST(AudioClip, AMissingOrBrokenFileGivesNothing) {
    Log::SetQuiet(true);
    EXPECT_FALSE(AudioClip::LoadWav("/nonexistent/sound.wav").has_value());
    fs::path file = fs::temp_directory_path() / ("bm_broken_" + std::to_string(::getpid()) + ".wav");
    // The temporary stream closes at the end of this statement, so the text is on disk before
    // LoadWav reads it.
    std::ofstream(file) << "not a wav file at all";
    EXPECT_FALSE(AudioClip::LoadWav(file).has_value());
    fs::remove(file);
    EXPECT_FALSE(AudioClip::LoadResource("Sfx/no_such_sound").has_value());
    Log::SetQuiet(false);
}

TEST(Mixer, SumsVoicesAtTheirVolumesAndClips) {
    Mixer mixer(48000, 2);
    // The long clip adds 0.5 * 0.5 = 0.25 for eight frames, the short one 0.5 for two. Together
    // they give 0.75, then 0.25 from frame 2 on.
    mixer.Play(Constant(0.5f, 8), 0.5f);
    mixer.Play(Constant(0.5f, 2), 1.0f);
    EXPECT_EQ(mixer.Voices(), 2u);
    // Four interleaved stereo frames: index = frame * 2 + channel, so out[4] is the left sample of
    // frame 2.
    float out[2 * 4];
    mixer.Mix(out, 4);
    EXPECT_FLOAT_EQ(out[0], 0.75f);  // mono reaches both channels
    EXPECT_FLOAT_EQ(out[1], 0.75f);
    EXPECT_FLOAT_EQ(out[4], 0.25f);  // the short clip has ended
    EXPECT_EQ(mixer.Voices(), 1u);
    mixer.Mix(out, 4);
    EXPECT_FLOAT_EQ(out[7], 0.25f);  // the last four frames of the long clip
    // A clip that ends exactly with the buffer is already gone from the count, without a further
    // Mix.
    EXPECT_EQ(mixer.Voices(), 0u);
    mixer.Mix(out, 4);
    EXPECT_FLOAT_EQ(out[0], 0.0f);  // silence once everything has ended

    // The plain sum would be 4 * 0.9 = 3.6.
    for (int i = 0; i < 4; ++i) mixer.Play(Constant(0.9f, 8), 1.0f);
    mixer.Mix(out, 1);
    EXPECT_FLOAT_EQ(out[0], 1.0f);  // four loud clips clip at full scale
}

TEST(Mixer, ConvertsRateAndChannels) {
    Mixer mixer(48000, 1);
    std::vector<float> stereo = {0.2f, 0.4f, 0.2f, 0.4f};
    mixer.Play(AudioClip::FromFloat(stereo, 24000, 2), 1.0f);  // half the device rate, two channels
    float out[8];
    mixer.Mix(out, 8);
    EXPECT_FLOAT_EQ(out[0], 0.3f);  // the channels averaged into one
    EXPECT_FLOAT_EQ(out[3], 0.3f);  // each clip frame lasts two device frames
    EXPECT_FLOAT_EQ(out[4], 0.0f);
    EXPECT_EQ(mixer.Voices(), 0u);
}

TEST(Mixer, MasterVolumeAndVoiceLimit) {
    Mixer mixer(48000, 1, 3);
    // Five plays against a limit of three. The clips are alike, so this doesn't settle which ones
    // are kept.
    for (int i = 0; i < 5; ++i) mixer.Play(Constant(0.1f, 100), 1.0f);
    EXPECT_EQ(mixer.Voices(), 3u);
    mixer.SetMasterVolume(0);
    float out[4];
    mixer.Mix(out, 4);
    EXPECT_FLOAT_EQ(out[0], 0.0f);
    mixer.SetMasterVolume(1);
    mixer.Mix(out, 4);
    // Three voices of 0.1 each; the tolerance allows for rounding in the float sum.
    EXPECT_NEAR(out[0], 0.3f, 1e-6);
    mixer.StopAll();
    EXPECT_EQ(mixer.Voices(), 0u);
}

// A video's soundtrack arrives while it plays: the stream is pulled as far as it holds samples, at its own
// volume and under the master volume, silent while paused or muted, and a full buffer drops the oldest.
TEST(Mixer, StreamsPlayAlongsideClips) {
    Mixer mixer(48000, 2);
    // The last argument is the capacity in frames. Of the six pushed, 0.3 to 0.6 remain.
    auto stream = std::make_shared<AudioStream>(48000, 2, 4);
    mixer.AddStream(stream);
    const std::vector<float> six = {0.1f, -0.1f, 0.2f, -0.2f, 0.3f, -0.3f, 0.4f, -0.4f, 0.5f, -0.5f, 0.6f, -0.6f};
    stream->Push(six);
    EXPECT_EQ(stream->QueuedFrames(), 4u) << "the two oldest frames made room";
    stream->SetVolume(0.5f);
    mixer.SetMasterVolume(0.5f);
    // Filled with 9 so that the two frames the stream can't supply must be written as silence, not
    // left alone.
    std::vector<float> out(12, 9.0f);
    mixer.Mix(out.data(), 6);
    // Stream and master volume multiply to 0.25, so 0.3 becomes 0.075.
    const std::vector<float> expected = {0.075f, -0.075f, 0.1f, -0.1f, 0.125f, -0.125f, 0.15f, -0.15f, 0, 0, 0, 0};
    for (std::size_t i = 0; i < out.size(); ++i) EXPECT_NEAR(out[i], expected[i], 1e-6f) << i;
    EXPECT_EQ(stream->QueuedFrames(), 0u);

    const std::vector<float> one = {0.5f, 0.5f};
    // The first pass is paused and unmuted, the second muted and running. Both are silent, but the
    // paused stream keeps its frame while the muted one uses it up. Clear gives each pass an empty
    // queue.
    for (bool paused : {true, false}) {
        stream->SetPaused(paused);
        stream->SetMuted(!paused);
        stream->Push(one);
        mixer.Mix(out.data(), 1);
        EXPECT_EQ(out[0], 0.0f);
        EXPECT_EQ(stream->QueuedFrames(), paused ? 1u : 0u) << "paused keeps, muted plays on silently";
        stream->Clear();
    }
    mixer.StopAll();
    EXPECT_EQ(mixer.Streams(), 1u) << "only its owner removes a stream";
    mixer.RemoveStream(stream.get());
    EXPECT_EQ(mixer.Streams(), 0u);
}

TEST(AudioOutput, PlaysManyClipsAtOnceOnTheDummyDriver) {
    Log::SetQuiet(true);
    AudioOutput output;
    bool open = output.Open();
    if (!open) {
        // No device: a warning, and Play does nothing.
        output.Play(Constant(0.3f, 100));
        EXPECT_EQ(output.PlayingCount(), 0u);
        // GTEST_SKIP returns from the test, so the log has to be restored first.
        Log::SetQuiet(false);
        GTEST_SKIP() << "no audio device: " << SDL_GetError();
    }
    EXPECT_GT(output.Rate(), 0);
    EXPECT_GT(output.Channels(), 0);
    for (int i = 0; i < 3; ++i) output.Play(Constant(0.3f, 480, 48000), 0.5f);  // 10 ms each
    // Not 3: the audio thread may finish some clips before this line reads the count.
    EXPECT_GE(output.PlayingCount(), 1u);
    // The audio thread consumes them; give a loaded machine plenty of time.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The deadline turns a stalled device into a failed check below instead of a hang.
    while (output.PlayingCount() > 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(output.PlayingCount(), 0u);
    output.Close();
    EXPECT_FALSE(output.IsOpen());
    Log::SetQuiet(false);
}
