#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/platform/mixer.h"

namespace engine {

// A sound in memory: interleaved float samples in -1..1 at the clip's own rate and channel count.
// Copies share the samples, so a clip keeps sounding when the game drops it mid-play. Making one needs
// no audio device and no SDL start (the mixer converts rate and channels while it plays).
class AudioClip {
public:
    AudioClip() = default;
    // From PCM samples, interleaved when `channels` > 1; a trailing partial frame is dropped.
    // A rate or channel count that is not positive gives an empty clip.
    static AudioClip FromFloat(std::span<const float> samples, int rate, int channels, std::string name = "");
    static AudioClip FromInt16(std::span<const std::int16_t> samples, int rate, int channels,
                               std::string name = "");
    // A WAV file in any encoding SDL reads (8/16/32-bit PCM, float, ADPCM); nullopt and a warning if not.
    static std::optional<AudioClip> LoadWav(const std::filesystem::path& file);
    // A WAV resource by name from the assets folder ("Sfx/gunshot"); nullopt and a warning if missing.
    static std::optional<AudioClip> LoadResource(const std::string& name);

    bool Empty() const { return Frames() == 0; }
    int Rate() const { return data_ ? data_->rate : 0; }
    int Channels() const { return data_ ? data_->channels : 0; }
    // Samples per channel.
    std::size_t Frames() const {
        return data_ && data_->channels ? data_->samples.size() / data_->channels : 0;
    }
    // Every sample of every channel: Frames() * Channels().
    std::size_t SampleCount() const { return data_ ? data_->samples.size() : 0; }
    double Seconds() const { return Rate() ? static_cast<double>(Frames()) / Rate() : 0.0; }
    const std::string& Name() const;
    std::span<const float> Samples() const;

private:
    friend class Mixer;
    struct Data {
        std::vector<float> samples;
        int rate = 0;
        int channels = 0;
        std::string name;
    };
    std::shared_ptr<const Data> data_;
};

// The one shared output device. It opens on the first Play (or Open); when no device can be opened it
// warns once and every Play does nothing, so a machine without sound runs the game all the same.
// The mixing runs on SDL's audio thread; the mixer holds the only lock.
class AudioOutput {
public:
    AudioOutput() = default;
    ~AudioOutput();
    AudioOutput(const AudioOutput&) = delete;

    // True when a device plays (or already played); false after the one warning.
    bool Open();
    // Plays the clip once at `volume` (0..1) alongside whatever already plays.
    void Play(const AudioClip& clip, float volume = 1.0f);
    void StopAll() { mixer_.StopAll(); }
    // A stream in the device's format that plays until CloseStream, holding at most `seconds` of sound.
    // Without a device it still takes samples (and drops them), so its producer need not care.
    std::shared_ptr<AudioStream> OpenStream(double seconds);
    void CloseStream(const std::shared_ptr<AudioStream>& stream) { mixer_.RemoveStream(stream.get()); }
    // 0 mutes everything (the sound setting); clips keep running silently.
    void SetMasterVolume(float volume) { mixer_.SetMasterVolume(volume); }
    std::size_t PlayingCount() const { return mixer_.Voices(); }
    bool IsOpen() const { return device_ != 0; }
    int Rate() const { return mixer_.Rate(); }
    int Channels() const { return mixer_.Channels(); }
    // Closes the device (before SDL_Quit); a later Play opens it again.
    void Close();

private:
    static void Fill(void* self, std::uint8_t* stream, int bytes);

    Mixer mixer_;
    std::uint32_t device_ = 0;
    bool failed_ = false;
    bool startedAudio_ = false;
};

AudioOutput& Audio();

// One-shot playback on the shared output.
inline void PlayOneShot(const AudioClip& clip, float volume = 1.0f) {
    Audio().Play(clip, volume);
}

}  // namespace engine
