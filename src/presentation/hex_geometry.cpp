/*
 * Computes the corners of a hexagon from its centre and corner radius.
 */
#include "presentation/hex_geometry.h"

#include <cmath>
#include <numbers>

namespace presentation {

// With r = 128 the width is 2 * 128 * cos(30 degrees) = 221.7, which HexTexW rounds up.
std::array<engine::Vec2, 6> HexGeometry::HexPoints(float cx, float cy, float r) {
    std::array<engine::Vec2, 6> points;
    for (int i = 0; i < 6; ++i) {
        const double theta = (30.0 + 60.0 * i) * std::numbers::pi / 180.0;
        points[i] = {cx + r * static_cast<float>(std::cos(theta)),
                     cy + r * static_cast<float>(std::sin(theta))};
    }
    return points;
}

}  // namespace presentation
