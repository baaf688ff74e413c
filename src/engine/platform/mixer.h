#pragma once
#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/platform/audio_stream.h"

namespace engine {

class AudioClip;
class AudioStream;

// Our small mixer: sums the playing clips into the device's interleaved float buffer, converting each
// clip's rate (linear interpolation) and channel count on the way. Play() comes from the main thread,
// Mix() from the audio thread; one mutex guards the voices. It needs no SDL, so tests mix by hand.
class Mixer {
public:
    explicit Mixer(int rate = 48000, int channels = 2, std::size_t maxVoices = 32);

    // The device's format; voices that already play carry on at the new rate.
    void SetFormat(int rate, int channels);
    int Rate() const;
    int Channels() const;

    // Starts the clip at `volume` (clamped to 0..1). When every voice is taken the oldest one stops.
    void Play(const AudioClip& clip, float volume);
    void StopAll();
    void SetMasterVolume(float volume);
    std::size_t Voices() const;

    // Streams play alongside the clips until removed (StopAll leaves them); each is pulled at the mixer's
    // rate, so it is made in the mixer's format.
    void AddStream(std::shared_ptr<AudioStream> stream);
    void RemoveStream(const AudioStream* stream);
    std::size_t Streams() const;

    // Writes `frames` frames (frames * Channels() floats) of the mix into `out`, clipped to -1..1;
    // voices that reach their end are dropped.
    void Mix(float* out, std::size_t frames);

private:
    struct Voice {
        std::shared_ptr<const void> keep;  // holds the clip's samples while it plays
        const float* samples;
        std::size_t frames;
        int channels;
        double position;  // in clip frames
        double step;      // clip frames per output frame
        int rate;
        float volume;
    };

    mutable std::mutex mutex_;
    int rate_, channels_;
    std::size_t maxVoices_;
    float master_ = 1.0f;
    std::vector<Voice> voices_;
    std::vector<std::shared_ptr<AudioStream>> streams_;
};

}  // namespace engine
