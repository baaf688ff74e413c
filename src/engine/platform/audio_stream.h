#pragma once
#include <atomic>
#include <cstddef>
#include <deque>
#include <mutex>
#include <span>

namespace engine {

// Sound that arrives while it plays, such as a video's soundtrack: a producer thread pushes interleaved
// float frames in the output's format and the mixer pulls them on the audio thread. Neither side ever
// waits for the other: the buffer keeps at most `capacityFrames` frames, and a push beyond that drops the
// oldest ones. A paused stream is silent and keeps what it holds; volume and mute act at once.
class AudioStream {
  public:
    AudioStream(int rate, int channels, std::size_t capacityFrames);
    AudioStream(const AudioStream&) = delete;

    int Rate() const { return rate_; }
    int Channels() const { return channels_; }

    // Appends whole frames (a trailing partial frame is dropped).
    void Push(std::span<const float> samples);
    // Frames waiting to be played.
    std::size_t QueuedFrames() const;
    void Clear();

    void SetVolume(float volume);
    float Volume() const { return volume_; }
    void SetMuted(bool muted) { muted_ = muted; }
    bool Muted() const { return muted_; }
    void SetPaused(bool paused) { paused_ = paused; }
    bool Paused() const { return paused_; }

    // Adds up to `frames` frames times `gain` (and the stream's volume) into `out`, which has
    // `outChannels` channels; returns the frames taken. Mono spreads to every channel; extra stream
    // channels fold into a mono output. Called by the mixer.
    std::size_t MixInto(float* out, std::size_t frames, int outChannels, float gain);

  private:
    const int rate_, channels_;
    const std::size_t capacity_;  // in samples
    mutable std::mutex mutex_;
    std::deque<float> samples_;
    std::atomic<float> volume_{1};
    std::atomic<bool> muted_{false}, paused_{false};
};

}  // namespace engine
