#include "engine/random.h"

#include <random>

namespace engine {

SeededRandom::SeededRandom(std::uint64_t seed) : increment_((0xda3e39cb94b95bdbULL << 1u) | 1u) {
    NextUInt();
    state_ += seed;
    NextUInt();
}

std::uint32_t SeededRandom::NextUInt() {
    std::uint64_t old = state_;
    state_ = old * 6364136223846793005ULL + increment_;
    auto xorshifted = static_cast<std::uint32_t>(((old >> 18u) ^ old) >> 27u);
    auto rot = static_cast<std::uint32_t>(old >> 59u);
    return (xorshifted >> rot) | (xorshifted << ((-rot) & 31u));
}

float SeededRandom::Value() {
    return static_cast<float>(NextUInt() >> 8) * (1.0f / 16777216.0f);
}

float SeededRandom::Range(float min, float max) {
    float v = min + (max - min) * Value();
    return v < max ? v : min;  // rounding can land on max for wide ranges; keep the range half-open
}

int SeededRandom::Range(int min, int maxExclusive) {
    if (maxExclusive <= min) return min;
    auto span = static_cast<std::uint64_t>(static_cast<std::int64_t>(maxExclusive) - min);
    // Multiply-shift maps 32 random bits onto the span without modulo bias worth noticing here.
    auto offset = (static_cast<std::uint64_t>(NextUInt()) * span) >> 32;
    return static_cast<int>(min + static_cast<std::int64_t>(offset));
}

SeededRandom& GameRandom() {
    static SeededRandom random{(static_cast<std::uint64_t>(std::random_device{}()) << 32) ^
                               std::random_device{}()};
    return random;
}

}  // namespace engine
