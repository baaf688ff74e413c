#pragma once
#include <algorithm>
#include <cmath>

#include "engine/color.h"

namespace test_support {

// The contrast ratio of two opaque colours, from their relative luminances: 1 (the same) to 21 (black
// on white). Body text wants 4.5 or more.
inline double Contrast(engine::Color a, engine::Color b) {
    auto luminance = [](engine::Color c) {
        auto linear = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * linear(c.r) + 0.7152 * linear(c.g) + 0.0722 * linear(c.b);
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

}  // namespace test_support
