#pragma once
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/platform/audio.h"

namespace presentation {

// The game's sound effects: seven tones synthesised at start-up and two recorded gunshots. Any code plays
// one by kind with Sfx::Play; Enabled mutes everything (effects already sounding finish).
class Sfx {
  public:
    enum class Kind { Tap = 0, Send, Capture, Lose, Coin, Victory, Build, Gunshot, FromDistance };

    static constexpr int SampleRate = 22050;

    static inline bool Enabled = true;

    // Once per run (later calls do nothing): builds every clip; they play on `source`.
    static void Init(engine::AudioOutput& source = engine::Audio());
    // Plays the kind's clip once at volume (0..1) when enabled, initialised and the kind has a clip.
    static void Play(Kind kind, float volume);
    // Whether the kind has a clip (a recorded one may be missing).
    static bool HasClip(Kind kind);

    // Notes in equal segments, each a fundamental plus its octave that rises over 5 % of the segment and
    // then decays linearly to silence; the last note also takes the leftover samples.
    static std::vector<float> ToneSamples(std::span<const float> notes, float length, float amp);
    static engine::AudioClip Tone(std::string name, std::span<const float> notes, float length, float amp);
    // A sound resource of the game ("Sfx/gunshot"); none, with a warning, when it is missing.
    static std::optional<engine::AudioClip> Recorded(const std::string& path);

  private:
    explicit Sfx(engine::AudioOutput& source) : source(source) {}
    void Build();

    static inline std::unique_ptr<Sfx> instance;
    engine::AudioOutput& source;
    std::map<Kind, engine::AudioClip> clips;
};

}  // namespace presentation
