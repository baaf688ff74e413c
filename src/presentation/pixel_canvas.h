#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "engine/ui/sprite.h"
#include "engine/vec2.h"
#include "presentation/palette.h"

namespace presentation {

// A small CPU canvas on which every sprite of the game is drawn. x grows right and y grows up; pixel
// (x, y) covers the unit square from (x, y) to (x + 1, y + 1), and row 0 is the bottom of the sprite.
// Shapes are predicates over canvas coordinates, filled by one rasteriser that counts 4 x 4 samples.
class PixelCanvas {
  public:
    static constexpr int SS = 4;
    // The shape predicate. Fill takes any callable of this form as a template parameter, so that each
    // shape's test inlines into the sample loop; a shape may also offer AtRow(y) (see detail::RowOf).
    using Inside = std::function<bool(float x, float y)>;

    // Every pixel starts transparent white.
    PixelCanvas(int w, int h);

    // The one rasteriser: blends c into every pixel of the box (widened to whole pixels, clipped to the
    // canvas) with cover = inside samples / 16. Pixels without an inside sample are left alone.
    template <class Predicate>
    void Fill(const Predicate& inside, Color c, float minX, float minY, float maxX, float maxY);

    void Circle(float cx, float cy, float r, Color c);
    // Edges included.
    void Rect(float x, float y, float w, float h, Color c);
    void RoundRect(float x, float y, float w, float h, float rad, Color c);
    void Polygon(std::span<const engine::Vec2> pts, Color c);
    // Even-odd crossing test.
    static bool PointInPoly(std::span<const engine::Vec2> pts, float x, float y);
    // The crossings of the edges with the line at y, exactly as PointInPoly computes them, sorted.
    static std::vector<float> Crossings(std::span<const engine::Vec2> pts, float y);

    // Multiplies r, g, b of each row by a factor running linearly from bottom (row 0) to top (row H - 1),
    // clamped to 0..1; alpha is untouched.
    void ShadeVertical(float top, float bottom);

    // Source-over compositing with straight alpha of c at cover k; outside the canvas or k <= 0 does nothing.
    void Blend(int x, int y, Color c, float k);

    // 8-bit RGBA, row 0 (the bottom row) first.
    std::vector<std::uint8_t> ToRGBA8() const;
    // A sprite over the whole canvas: pivot at the centre, 100 pixels per unit, the given nine-slice
    // border (left, bottom, right, top). The renderer makes its texture (clamped, bilinear, no mipmaps).
    engine::ui::SpritePtr ToSprite(engine::ui::Border border = {}) const;

    Color& At(int x, int y) { return px[static_cast<size_t>(x + y * W)]; }
    const Color& At(int x, int y) const { return px[static_cast<size_t>(x + y * W)]; }

    const int W, H;
    std::vector<Color> px;
};

namespace detail {
// The predicate of one sample row. A shape may offer AtRow(y) to do its y-dependent work once per row;
// Fill then asks the row's samples strictly from left to right. A row may also offer SameUpTo(x): true
// when every x after the last one asked, up to x, gets the same answer (no edge lies between), so Fill
// counts a pixel's samples at once.
template <class Predicate>
auto RowOf(const Predicate& inside, float y) {
    if constexpr (requires { inside.AtRow(y); })
        return inside.AtRow(y);
    else
        return [&inside, y](float x) { return inside(x, y); };
}
}  // namespace detail

template <class Predicate>
void PixelCanvas::Fill(const Predicate& inside, Color c, float minX, float minY, float maxX, float maxY) {
    const int y0 = std::max(0, static_cast<int>(std::floor(minY)));
    const int y1 = std::min(H - 1, static_cast<int>(std::ceil(maxY)));
    const int x0 = std::max(0, static_cast<int>(std::floor(minX)));
    const int x1 = std::min(W - 1, static_cast<int>(std::ceil(maxX)));
    if (x0 > x1 || y0 > y1) return;
    constexpr float step = 1.0f / SS;
    // Inside samples per pixel of the current row, counted one sample row at a time.
    std::vector<int> counts(static_cast<size_t>(x1 - x0 + 1));
    auto sampleX = [step](int px, int i) {
        return static_cast<float>(px) + (static_cast<float>(i) + 0.5f) * step;
    };
    for (int py = y0; py <= y1; ++py) {
        std::fill(counts.begin(), counts.end(), 0);
        for (int j = 0; j < SS; ++j) {
            auto row = detail::RowOf(inside, static_cast<float>(py) + (static_cast<float>(j) + 0.5f) * step);
            for (int px = x0; px <= x1; ++px) {
                int& count = counts[static_cast<size_t>(px - x0)];
                int i = 0;
                if constexpr (requires { row.SameUpTo(0.0f); }) {
                    const bool first = row(sampleX(px, 0));
                    if (row.SameUpTo(sampleX(px, SS - 1))) {
                        count += first ? SS : 0;
                        continue;
                    }
                    count += first ? 1 : 0;
                    i = 1;
                }
                for (; i < SS; ++i) count += row(sampleX(px, i)) ? 1 : 0;
            }
        }
        for (int px = x0; px <= x1; ++px)
            if (int n = counts[static_cast<size_t>(px - x0)]; n > 0)
                Blend(px, py, c, static_cast<float>(n) / (SS * SS));
    }
}

namespace detail {
// Visits the x of every edge (j, i) of pts that the line at y crosses, j the previous index.
template <class Visit>
void ForEachCrossing(std::span<const engine::Vec2> pts, float y, const Visit& visit) {
    for (size_t i = 0, j = pts.size() - 1; i < pts.size(); j = i++) {
        const engine::Vec2& a = pts[j];
        const engine::Vec2& b = pts[i];
        if ((y < a.y) != (y < b.y)) visit((a.x - b.x) * (y - b.y) / (a.y - b.y) + b.x);
    }
}
}  // namespace detail

inline bool PixelCanvas::PointInPoly(std::span<const engine::Vec2> pts, float x, float y) {
    bool inside = false;
    detail::ForEachCrossing(pts, y, [&](float xc) {
        if (x < xc) inside = !inside;
    });
    return inside;
}

inline std::vector<float> PixelCanvas::Crossings(std::span<const engine::Vec2> pts, float y) {
    std::vector<float> crossings;
    detail::ForEachCrossing(pts, y, [&](float xc) { crossings.push_back(xc); });
    std::sort(crossings.begin(), crossings.end());
    return crossings;
}

// A polygon as a Fill predicate. Per sample row it finds the edge crossings once; a sample is then inside
// when an odd number of crossings lie to its right, the same answer PointInPoly gives, found by walking
// along the sorted crossings.
class PolygonShape {
  public:
    explicit PolygonShape(std::span<const engine::Vec2> pts) : pts_(pts) {}
    bool operator()(float x, float y) const { return PixelCanvas::PointInPoly(pts_, x, y); }

    class Row {
      public:
        explicit Row(std::vector<float> crossings) : crossings_(std::move(crossings)) {}
        // x must not decrease between calls.
        bool operator()(float x) {
            while (passed_ < crossings_.size() && crossings_[passed_] <= x) ++passed_;
            return (crossings_.size() - passed_) % 2 == 1;
        }
        bool SameUpTo(float x) const { return passed_ >= crossings_.size() || crossings_[passed_] > x; }

      private:
        std::vector<float> crossings_;
        size_t passed_ = 0;
    };
    Row AtRow(float y) const { return Row(PixelCanvas::Crossings(pts_, y)); }

  private:
    std::span<const engine::Vec2> pts_;
};

}  // namespace presentation
