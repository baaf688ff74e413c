/*
 * Builds one clip per sound kind up front and plays them by lookup. Init creates the single
 * instance and runs Build, which fills the clip map from synthesised tones (Tone over ToneSamples)
 * and from WAV files (Recorded). Play stays silent until Init has run, and also for a kind that
 * has no clip.
 */
#include "presentation/sfx.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <numbers>

#include "engine/log.h"
#include "engine/paths.h"

namespace presentation {

void Sfx::Init(engine::AudioOutput& source) {
    if (instance) return;
    // The constructor is private, so std::make_unique could not call it. The instance keeps only a
    // reference to source, which must therefore outlive it.
    instance.reset(new Sfx(source));
    instance->Build();
}

void Sfx::Build() {
    auto tone = [this](Kind kind, const char* name, std::initializer_list<float> notes, float length,
                       float amp) {
        clips[kind] = Tone(name, std::span<const float>(notes.begin(), notes.size()), length, amp);
    };
    tone(Kind::Tap, "tap", {880}, 0.05f, 0.4f);
    tone(Kind::Send, "send", {520, 780}, 0.12f, 0.35f);
    tone(Kind::Capture, "capture", {660, 880, 1320}, 0.22f, 0.4f);
    tone(Kind::Lose, "lose", {440, 330}, 0.25f, 0.35f);
    tone(Kind::Coin, "coin", {1200, 1600}, 0.12f, 0.3f);
    tone(Kind::Victory, "victory", {523, 659, 784, 1046}, 0.6f, 0.4f);
    tone(Kind::Build, "build", {300, 300, 450}, 0.2f, 0.35f);
    for (auto [kind, path] :
         {std::pair{Kind::Gunshot, "Sfx/gunshot"}, std::pair{Kind::FromDistance, "Sfx/fromdistance"}})
        if (auto clip = Recorded(path)) clips[kind] = std::move(*clip);
}

void Sfx::Play(Kind kind, float volume) {
    if (!Enabled || !instance) return;
    auto found = instance->clips.find(kind);
    if (found == instance->clips.end()) return;
    instance->source.Play(found->second, volume);
}

bool Sfx::HasClip(Kind kind) {
    return instance && instance->clips.contains(kind);
}

std::vector<float> Sfx::ToneSamples(std::span<const float> notes, float length, float amp) {
    if (notes.empty()) return {};
    // The product is taken in float on purpose: 0.6 s gives 13231 samples, as the clips always had.
    const float product = length * static_cast<float>(SampleRate);
    // Rounding up keeps a final partial sample, and a negative length gives an empty clip.
    const int n = std::max(0, static_cast<int>(std::ceil(product)));
    const int count = static_cast<int>(notes.size());
    const int per = n / count;
    // With fewer samples than notes a segment would be empty; one sample per note keeps c finite.
    const int divisor = per < 2 ? 1 : per;
    const float segment = per < 1 ? 1.0f : static_cast<float>(per);
    constexpr double twoPi = 2 * std::numbers::pi;
    std::vector<float> samples(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        // The min hands leftover samples to the last note. For two notes over 0.25 s, n is 5513
        // and per is 2756, so sample 5512 would ask for note 2 and gets note 1, with c = 1 and so
        // no sound.
        const int k = std::min(count - 1, i / divisor);
        const float c = static_cast<float>(i - per * k) / segment;
        // Each note starts from zero and the one before has faded to about zero, which hides the
        // jump in the wave where the frequency changes.
        const float attack = std::clamp(20 * c, 0.0f, 1.0f);
        // The phase runs on from the start of the clip; it is not reset per note.
        const double phase = twoPi * notes[static_cast<size_t>(k)] * i / SampleRate;
        // The two weights add up to 0.9, so the samples stay within -1..1 for any amp up to 1.
        const float wave = static_cast<float>(0.7 * std::sin(phase) + 0.2 * std::sin(2 * phase));
        samples[static_cast<size_t>(i)] = (1 - c) * attack * amp * wave;
    }
    return samples;
}

engine::AudioClip Sfx::Tone(std::string name, std::span<const float> notes, float length, float amp) {
    return engine::AudioClip::FromFloat(ToneSamples(notes, length, amp), SampleRate, 1, std::move(name));
}

std::optional<engine::AudioClip> Sfx::Recorded(const std::string& path) {
    auto file = engine::FindResource(path, {".wav", ".WAV"});
    if (!file) {
        engine::Log::Warn("Sfx: missing sound " + path);
        return std::nullopt;
    }
    return engine::AudioClip::LoadWav(*file);
}

}  // namespace presentation
