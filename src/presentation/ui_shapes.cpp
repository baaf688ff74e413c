// The white shapes of the interface: hexagons, circle, panel, button and the vertical gradients.
#include "presentation/hex_geometry.h"
#include "presentation/sprite_recipes.h"

namespace presentation::drawings {
namespace {

constexpr Color kWhite{1, 1, 1, 1};
constexpr float kCentreX = HexGeometry::HexTexW / 2.0f;  // 111

PixelCanvas HexCanvas() {
    return PixelCanvas(HexGeometry::HexTexW, HexGeometry::HexTexH);
}

// Inside the outer hexagon and not inside the inner one.
struct HexBand {
    PolygonShape outer, inner;
    bool operator()(float x, float y) const { return outer(x, y) && !inner(x, y); }
    struct Row {
        PolygonShape::Row outer, inner;
        bool operator()(float x) {
            const bool inOuter = outer(x), inInner = inner(x);  // both rows see every x, in order
            return inOuter && !inInner;
        }
        bool SameUpTo(float x) const { return outer.SameUpTo(x) && inner.SameUpTo(x); }
    };
    Row AtRow(float y) const { return {outer.AtRow(y), inner.AtRow(y)}; }
};

}  // namespace

PixelCanvas HexFill() {
    PixelCanvas canvas = HexCanvas();
    canvas.Polygon(HexGeometry::HexPoints(kCentreX, 128, 126), kWhite);
    canvas.ShadeVertical(1.06f, 0.88f);
    // An inner highlight raised by 10 px.
    canvas.Polygon(HexGeometry::HexPoints(kCentreX, 138, 102), {1, 1, 1, 0.12f});
    return canvas;
}

PixelCanvas HexSolid() {
    PixelCanvas canvas = HexCanvas();
    canvas.Polygon(HexGeometry::HexPoints(kCentreX, 128, 126), kWhite);
    return canvas;
}

PixelCanvas HexRing() {
    PixelCanvas canvas = HexCanvas();
    const auto outer = HexGeometry::HexPoints(kCentreX, 128, 126);
    const auto inner = HexGeometry::HexPoints(kCentreX, 128, 108);
    canvas.Fill(HexBand{PolygonShape(outer), PolygonShape(inner)}, kWhite, 0, 0, static_cast<float>(canvas.W),
                static_cast<float>(canvas.H));
    return canvas;
}

PixelCanvas Circle() {
    PixelCanvas canvas(128, 128);
    canvas.Circle(64, 64, 62, kWhite);
    return canvas;
}

PixelCanvas Rounded() {
    PixelCanvas canvas(96, 96);
    canvas.RoundRect(1, 1, 94, 94, 30, kWhite);
    return canvas;
}

PixelCanvas Button() {
    PixelCanvas canvas(96, 104);
    canvas.RoundRect(1, 0, 94, 96, 30, {0.78f, 0.78f, 0.78f, 1});  // the darker lip below the face
    canvas.RoundRect(1, 8, 94, 95, 30, kWhite);                    // the face
    canvas.RoundRect(10, 60, 76, 34, 16, {1, 1, 1, 0.25f});        // the gloss on the upper face
    return canvas;
}

PixelCanvas Gradient(Color top, Color bottom) {
    PixelCanvas canvas(4, 64);
    for (int y = 0; y < canvas.H; ++y) {
        const float t = static_cast<float>(y) / 63.0f;
        const Color row{bottom.r + (top.r - bottom.r) * t, bottom.g + (top.g - bottom.g) * t,
                        bottom.b + (top.b - bottom.b) * t, bottom.a + (top.a - bottom.a) * t};
        for (int x = 0; x < canvas.W; ++x) canvas.At(x, y) = row;
    }
    return canvas;
}

}  // namespace presentation::drawings
