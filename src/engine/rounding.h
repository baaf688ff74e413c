#pragma once
#include <cmath>
#include <cstdint>

namespace engine {

// The one rounding of the game: to the nearest whole number, halves to even (2.5 -> 2, 3.5 -> 4).
inline std::int64_t RoundHalfEven(double value) {
    return static_cast<std::int64_t>(std::nearbyint(value));
}
inline int RoundToInt(double value) {
    return static_cast<int>(std::nearbyint(value));
}

}  // namespace engine
