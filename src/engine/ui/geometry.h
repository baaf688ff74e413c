#pragma once
#include "engine/color.h"
#include "engine/vec2.h"

namespace engine::ui {

// An axis-aligned rectangle: x, y is the lower-left corner.
struct Rect {
    float x = 0, y = 0, width = 0, height = 0;

    Vec2 Min() const { return {x, y}; }
    Vec2 Max() const { return {x + width, y + height}; }
    Vec2 Size() const { return {width, height}; }
    Vec2 Center() const { return {x + width * 0.5f, y + height * 0.5f}; }
    bool Contains(Vec2 p) const { return p.x >= x && p.y >= y && p.x <= x + width && p.y <= y + height; }
    bool Empty() const { return width <= 0 || height <= 0; }
    // The overlap of two rectangles; empty (zero size) when they do not meet.
    Rect Intersect(const Rect& o) const;
    friend bool operator==(const Rect& p, const Rect& q) = default;
};

// A 2D affine transform: (x, y) -> (a x + c y + tx, b x + d y + ty).
struct Affine {
    float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    Vec2 Apply(Vec2 p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    // Translate, then rotate by `degrees` counter-clockwise, then scale (applied to points right to left).
    static Affine Compose(Vec2 translation, float degrees, Vec2 scale);
    Affine Inverse() const;
    friend Affine operator*(const Affine& m, const Affine& n);
};

}  // namespace engine::ui
