/*
 * Queues interleaved samples between a producer and the mixer. Push appends at the back and
 * MixInto takes from the front, both under mutex_. Volume, mute and pause are atomics, so setting
 * them never waits for a block being mixed.
 */
#include "engine/platform/audio_stream.h"

#include <algorithm>

namespace engine {

// capacity_ is computed from channels_, which must stay declared before it. The limit is a whole
// number of frames, at least one.
AudioStream::AudioStream(int rate, int channels, std::size_t capacityFrames)
    : rate_(std::max(1, rate)),
      channels_(std::max(1, channels)),
      capacity_(std::max<std::size_t>(1, capacityFrames) * static_cast<std::size_t>(channels_)) {}

void AudioStream::Push(std::span<const float> samples) {
    const std::size_t whole = samples.size() / static_cast<std::size_t>(channels_) * channels_;
    std::lock_guard lock(mutex_);
    samples_.insert(samples_.end(), samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(whole));
    // With room for 8 stereo samples, 6 queued and 6 pushed make 12, so the oldest 4 go. A push
    // larger than the buffer keeps just its newest frames.
    if (samples_.size() > capacity_) {
        // Whole frames go, so the channels stay in step.
        const std::size_t extra = (samples_.size() - capacity_ + channels_ - 1) / channels_ * channels_;
        samples_.erase(samples_.begin(), samples_.begin() + static_cast<std::ptrdiff_t>(extra));
    }
}

std::size_t AudioStream::QueuedFrames() const {
    std::lock_guard lock(mutex_);
    return samples_.size() / static_cast<std::size_t>(channels_);
}

void AudioStream::Clear() {
    std::lock_guard lock(mutex_);
    samples_.clear();
}

void AudioStream::SetVolume(float volume) {
    volume_ = std::clamp(volume, 0.0f, 1.0f);
}

std::size_t AudioStream::MixInto(float* out, std::size_t frames, int outChannels, float gain) {
    if (paused_) return 0;
    std::lock_guard lock(mutex_);
    // When too little is queued, the rest of out stays as it was.
    const std::size_t taken = std::min(frames, samples_.size() / static_cast<std::size_t>(channels_));
    // A muted stream still uses up its frames, so unmuting resumes at the current sound, not at
    // old samples.
    const float g = muted_ ? 0.0f : gain * volume_;
    auto in = samples_.begin();
    for (std::size_t f = 0; f < taken; ++f, in += channels_) {
        float* frame = out + f * static_cast<std::size_t>(outChannels);
        if (channels_ == 1) {
            for (int c = 0; c < outChannels; ++c) frame[c] += in[0] * g;
        } else if (outChannels == 1) {
            // Averaging keeps the level in range: 0.8 and 0.4 give 0.6.
            float sum = 0;
            for (int c = 0; c < channels_; ++c) sum += in[c];
            frame[0] += sum / static_cast<float>(channels_) * g;
        } else {
            for (int c = 0; c < std::min(outChannels, channels_); ++c) frame[c] += in[c] * g;
        }
    }
    samples_.erase(samples_.begin(), samples_.begin() + static_cast<std::ptrdiff_t>(taken * channels_));
    return taken;
}

}  // namespace engine
