#pragma once
#include <cstdint>

namespace engine {

// PCG32 (XSH RR): the same sequence on every compiler and platform for one seed, which keeps
// islands and fixed-seed decorations reproducible. Every draw is built from NextUInt() alone.
class SeededRandom {
  public:
    explicit SeededRandom(std::uint64_t seed);

    std::uint32_t NextUInt();
    // Uniform float in [0, 1), from the top 24 bits.
    float Value();
    // Uniform float in [min, max).
    float Range(float min, float max);
    // Uniform integer in [min, maxExclusive); min when the range is empty.
    int Range(int min, int maxExclusive);

  private:
    std::uint64_t state_ = 0;
    std::uint64_t increment_ = 0;
};

// The unseeded generator for gameplay and decoration: one per process, seeded from the OS.
SeededRandom& GameRandom();

}  // namespace engine
