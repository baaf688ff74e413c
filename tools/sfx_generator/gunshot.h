#pragma once
#include <cstdint>
#include <vector>

namespace sfx_generator {

// One shot: a noise burst through a low-pass filter that closes as it decays, over a falling thump.
struct ShotShape {
    float seconds;      // clip length
    float attack;       // seconds to full level
    float crackDecay;   // time constant of the burst
    float tailDecay;    // time constant of the rumble that follows
    float tailLevel;    // rumble level relative to the burst
    float cutoffStart;  // Hz at the start of the burst
    float cutoffEnd;    // Hz the filter settles to
    float thumpStart;   // Hz of the low thump at the start
    float thumpEnd;     // Hz it falls to
    float thumpLevel;   // thump level relative to the burst
    float echoDelay;    // seconds; 0 for none
    float echoLevel;
    float peak;  // the loudest sample after normalising
    std::uint64_t seed;
};

inline constexpr int kRate = 44100;

// Close by: a bright, sharp crack that dies quickly.
ShotShape Gunshot();
// Far away: softer, duller, longer, with an echo off the hills.
ShotShape FromDistance();

std::vector<float> Synthesise(const ShotShape& shape);

}  // namespace sfx_generator
