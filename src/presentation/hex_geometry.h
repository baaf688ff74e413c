#pragma once
#include <array>
#include <span>

#include "presentation/pixel_canvas.h"

namespace presentation {

// The hexagon of every sector sprite; `Art` offers it as its own (Art::HexPoints).
struct HexGeometry {
    // Canvas of every hexagon sprite: 256 high and 256 * sqrt(3) / 2 wide.
    static constexpr int HexTexH = 256;
    static constexpr int HexTexW = 222;

    // A pointy-top hexagon: corners at 30, 90, ..., 330 degrees, the first to the upper right.
    static std::array<engine::Vec2, 6> HexPoints(float cx, float cy, float r);
    // Even-odd test; an empty list is outside.
    static bool InPoly(std::span<const engine::Vec2> pts, float x, float y) {
        return PixelCanvas::PointInPoly(pts, x, y);
    }
};

}  // namespace presentation
