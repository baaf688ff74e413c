/*
 * Sums playing clips and live streams into one block of output. Play adds a voice that walks
 * through its clip at a step fitted to the output rate, and Mix advances the voices, drops
 * finished ones and then pulls from the streams. Every method locks mutex_, so a change lands
 * between two blocks, never inside one.
 */
#include "engine/platform/mixer.h"

#include <algorithm>

#include "engine/platform/audio.h"

namespace engine {

Mixer::Mixer(int rate, int channels, std::size_t maxVoices)
    : rate_(rate > 0 ? rate : 48000),
      channels_(channels > 0 ? channels : 2),
      maxVoices_(std::max<std::size_t>(1, maxVoices)) {}

void Mixer::SetFormat(int rate, int channels) {
    std::lock_guard lock(mutex_);
    if (rate > 0) rate_ = rate;
    if (channels > 0) channels_ = channels;
    // The step depends on the output rate, so playing voices need a new one: a 24000 Hz clip on a
    // 48000 Hz device moves 0.5 frames per output frame. Positions count clip frames and stay
    // valid.
    for (Voice& v : voices_) v.step = static_cast<double>(v.rate) / rate_;
}

int Mixer::Rate() const {
    std::lock_guard lock(mutex_);
    return rate_;
}

int Mixer::Channels() const {
    std::lock_guard lock(mutex_);
    return channels_;
}

void Mixer::Play(const AudioClip& clip, float volume) {
    if (clip.Empty()) return;
    volume = std::clamp(volume, 0.0f, 1.0f);
    std::lock_guard lock(mutex_);
    // Voices stay in the order they started, so a full mixer drops the oldest. The limit is at
    // least one, so there is one to drop.
    if (voices_.size() >= maxVoices_) voices_.erase(voices_.begin());
    // The voice takes the clip's shared data along with the raw sample pointer, which is valid
    // only while that data lives.
    voices_.push_back(Voice{clip.data_, clip.data_->samples.data(), clip.Frames(), clip.Channels(), 0.0,
                            static_cast<double>(clip.Rate()) / rate_, clip.Rate(), volume});
}

void Mixer::StopAll() {
    std::lock_guard lock(mutex_);
    voices_.clear();
}

void Mixer::SetMasterVolume(float volume) {
    std::lock_guard lock(mutex_);
    master_ = std::clamp(volume, 0.0f, 1.0f);
}

std::size_t Mixer::Voices() const {
    std::lock_guard lock(mutex_);
    return voices_.size();
}

void Mixer::AddStream(std::shared_ptr<AudioStream> stream) {
    if (!stream) return;
    std::lock_guard lock(mutex_);
    streams_.push_back(std::move(stream));
}

void Mixer::RemoveStream(const AudioStream* stream) {
    std::lock_guard lock(mutex_);
    std::erase_if(streams_, [stream](const auto& s) { return s.get() == stream; });
}

std::size_t Mixer::Streams() const {
    std::lock_guard lock(mutex_);
    return streams_.size();
}

void Mixer::Mix(float* out, std::size_t frames) {
    std::lock_guard lock(mutex_);
    const int outChannels = channels_;
    // Voices and streams add to the buffer, so it must start at zero.
    std::fill(out, out + frames * outChannels, 0.0f);
    for (Voice& v : voices_) {
        const float gain = v.volume * master_;
        for (std::size_t f = 0; f < frames && v.position < static_cast<double>(v.frames); ++f) {
            // Position 2.5 blends frames 2 and 3 half and half. On the last frame j stays at i, so
            // nothing past the end is read.
            auto i = static_cast<std::size_t>(v.position);
            float t = static_cast<float>(v.position - static_cast<double>(i));
            std::size_t j = i + 1 < v.frames ? i + 1 : i;
            auto sample = [&](int c) {
                float a = v.samples[i * v.channels + c], b = v.samples[j * v.channels + c];
                return a + (b - a) * t;
            };
            float* frame = out + f * outChannels;
            if (v.channels == 1) {
                float s = sample(0) * gain;
                for (int c = 0; c < outChannels; ++c) frame[c] += s;
            } else if (outChannels == 1) {
                float sum = 0;
                for (int c = 0; c < v.channels; ++c) sum += sample(c);
                frame[0] += sum / v.channels * gain;
            } else {
                // Matching channels go straight through; extra device channels (surround) stay silent.
                for (int c = 0; c < std::min(outChannels, v.channels); ++c) frame[c] += sample(c) * gain;
            }
            v.position += v.step;
        }
    }
    // Removal waits until the loop is done, because erasing inside it would invalidate the
    // iteration.
    std::erase_if(voices_, [](const Voice& v) { return v.position >= static_cast<double>(v.frames); });
    // Each stream takes its own lock inside this one. Streams never call the mixer, so the order
    // cannot reverse.
    for (const auto& stream : streams_) stream->MixInto(out, frames, outChannels, master_);
    // Clamping waits for the full sum: 0.75 + 0.75 - 0.5 gives 1, but clamping after the second
    // voice would leave 0.5.
    for (std::size_t k = 0; k < frames * outChannels; ++k) out[k] = std::clamp(out[k], -1.0f, 1.0f);
}

}  // namespace engine
