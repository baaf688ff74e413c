/*
 * Clips rectangles and builds, inverts and chains 2D affine maps. A map takes (x, y) to (a*x + c*y
 * + tx, b*x + d*y + ty), and the three Affine functions depend on that field order.
 */
#include "engine/ui/geometry.h"

#include <algorithm>
#include <numbers>

namespace engine::ui {

Rect Rect::Intersect(const Rect& o) const {
    const float x0 = std::max(x, o.x), y0 = std::max(y, o.y);
    const float x1 = std::min(x + width, o.x + o.width), y1 = std::min(y + height, o.y + o.height);
    // Rectangles that merely touch count as empty, and the size is never negative.
    if (x1 <= x0 || y1 <= y0) return {x0, y0, 0, 0};
    return {x0, y0, x1 - x0, y1 - y0};
}

Affine Affine::Compose(Vec2 translation, float degrees, Vec2 scale) {
    float cs = 1, sn = 0;
    if (degrees != 0) {
        const float radians = degrees * std::numbers::pi_v<float> / 180.0f;
        cs = std::cos(radians);
        sn = std::sin(radians);
    }
    return {cs * scale.x, sn * scale.x, -sn * scale.y, cs * scale.y, translation.x, translation.y};
}

Affine Affine::Inverse() const {
    const float det = a * d - b * c;
    // A scale of 0 on either axis has no inverse; the zero map avoids dividing by zero and sends
    // points to the origin.
    if (det == 0) return {0, 0, 0, 0, 0, 0};
    const float ia = d / det, ib = -b / det, ic = -c / det, id = a / det;
    return {ia, ib, ic, id, -(ia * tx + ic * ty), -(ib * tx + id * ty)};
}

// Applies n first, then m: doubling after a shift of 3 gives a shift of 6.
Affine operator*(const Affine& m, const Affine& n) {
    return {m.a * n.a + m.c * n.b, m.b * n.a + m.d * n.b,          m.a * n.c + m.c * n.d,
            m.b * n.c + m.d * n.d, m.a * n.tx + m.c * n.ty + m.tx, m.b * n.tx + m.d * n.ty + m.ty};
}

}  // namespace engine::ui
