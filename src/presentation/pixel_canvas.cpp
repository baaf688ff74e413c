/*
 * Turns geometric shapes into antialiased pixels and passes the result on as bytes or a sprite.
 * Each shape method gives Fill an inside test and a bounding box, and Fill calls Blend for every
 * covered pixel, so later shapes lie over earlier ones. All of them work on px, which holds
 * straight, not premultiplied, alpha. ShadeVertical only scales colours already there, so it has
 * to follow the shapes it should shade.
 */
#include "presentation/pixel_canvas.h"

#include <algorithm>

namespace presentation {

// W and H are declared before px, so their clamped values are ready when px is sized; a negative
// size gives an empty canvas.
PixelCanvas::PixelCanvas(int w, int h)
    : W(std::max(0, w)), H(std::max(0, h)), px(static_cast<size_t>(W) * H, Color{1, 1, 1, 0}) {}

void PixelCanvas::Circle(float cx, float cy, float r, Color c) {
    const float r2 = r * r;
    Fill([=](float x, float y) { return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r2; }, c, cx - r, cy - r,
         cx + r, cy + r);
}

void PixelCanvas::Rect(float x, float y, float w, float h, Color c) {
    Fill([=](float sx, float sy) { return x <= sx && sx <= x + w && y <= sy && sy <= y + h; }, c, x, y, x + w,
         y + h);
}

void PixelCanvas::RoundRect(float x, float y, float w, float h, float rad, Color c) {
    const float loX = x + rad, hiX = x + w - rad, loY = y + rad, hiY = y + h - rad, r2 = rad * rad;
    auto clampAxis = [](float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); };
    Fill(
        [=](float sx, float sy) {
            // Measures from the nearest point of the box inset by rad, so only the corners are
            // round: on a 10 x 10 box at 0 with rad 3, (1, 1) gives 8 <= 9, inside, and (0.5, 0.5)
            // gives 12.5, outside.
            const float dx = sx - clampAxis(sx, loX, hiX), dy = sy - clampAxis(sy, loY, hiY);
            return dx * dx + dy * dy <= r2;
        },
        c, x, y, x + w, y + h);
}

void PixelCanvas::Polygon(std::span<const engine::Vec2> pts, Color c) {
    if (pts.empty()) return;
    float minX = pts[0].x, maxX = pts[0].x, minY = pts[0].y, maxY = pts[0].y;
    for (const engine::Vec2& p : pts) {
        minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
    }
    Fill(PolygonShape(pts), c, minX, minY, maxX, maxY);
}

void PixelCanvas::ShadeVertical(float top, float bottom) {
    for (int y = 0; y < H; ++y) {
        // A single row would divide by zero, so it keeps t = 0 and gets the bottom factor.
        const float t =
            H > 1 ? std::clamp(static_cast<float>(y) / static_cast<float>(H - 1), 0.0f, 1.0f) : 0.0f;
        const float f = bottom + (top - bottom) * t;
        for (int x = 0; x < W; ++x) {
            Color& d = At(x, y);
            d.r = std::clamp(d.r * f, 0.0f, 1.0f);
            d.g = std::clamp(d.g * f, 0.0f, 1.0f);
            d.b = std::clamp(d.b * f, 0.0f, 1.0f);
        }
    }
}

void PixelCanvas::Blend(int x, int y, Color c, float k) {
    if (x < 0 || y < 0 || x >= W || y >= H || k <= 0) return;
    Color& d = At(x, y);
    const float a = c.a * k;
    if (a == 1) {
        d = {c.r, c.g, c.b, 1};  // what the blend below gives for an opaque cover, without dividing
        return;
    }
    const float outA = a + (1 - a) * d.a;
    if (outA <= 0.0001f) {
        d = {c.r, c.g, c.b, 0};
        return;
    }
    // A pixel that is still transparent has keep 0 and takes the colour of c unmixed, so its
    // initial white does not tint the edge.
    const float keep = d.a * (1 - a);
    d = {(c.r * a + d.r * keep) / outA, (c.g * a + d.g * keep) / outA, (c.b * a + d.b * keep) / outA, outA};
}

std::vector<std::uint8_t> PixelCanvas::ToRGBA8() const {
    std::vector<std::uint8_t> bytes(px.size() * 4);
    auto toByte = [](float v) {
        return static_cast<std::uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f);  // nearest
    };
    for (size_t i = 0; i < px.size(); ++i) {
        bytes[i * 4 + 0] = toByte(px[i].r);
        bytes[i * 4 + 1] = toByte(px[i].g);
        bytes[i * 4 + 2] = toByte(px[i].b);
        bytes[i * 4 + 3] = toByte(px[i].a);
    }
    return bytes;
}

engine::ui::SpritePtr PixelCanvas::ToSprite(engine::ui::Border border) const {
    return engine::ui::Sprite::Create(W, H, ToRGBA8(), border);
}

}  // namespace presentation
