#pragma once
#include <cmath>
#include <optional>
#include <string_view>

namespace engine::ui {

// A point or size in reference units (or pixels, where a name says so). y grows upward.
struct Vec2 {
    float x = 0, y = 0;

    friend Vec2 operator+(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
    friend Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
    friend Vec2 operator*(Vec2 a, float s) { return {a.x * s, a.y * s}; }
    friend Vec2 operator*(Vec2 a, Vec2 b) { return {a.x * b.x, a.y * b.y}; }
    friend bool operator==(Vec2 a, Vec2 b) = default;
    Vec2& operator+=(Vec2 b) { return *this = *this + b; }
    float operator[](int axis) const { return axis == 0 ? x : y; }
    float& operator[](int axis) { return axis == 0 ? x : y; }
    float Length() const { return std::sqrt(x * x + y * y); }
};

// Straight-alpha colour with channels in 0..1. Multiplying two colours multiplies each channel.
struct Color {
    float r = 1, g = 1, b = 1, a = 1;

    // "#RRGGBB" or "#RRGGBBAA"; nullopt for anything else.
    static std::optional<Color> Parse(std::string_view hex);
    // The same parse for colours written in code: an invalid text gives opaque magenta, easy to spot.
    static Color Hex(std::string_view hex);
    Color WithAlpha(float alpha) const { return {r, g, b, alpha}; }
    friend Color operator*(Color p, Color q) { return {p.r * q.r, p.g * q.g, p.b * q.b, p.a * q.a}; }
    friend bool operator==(Color p, Color q) = default;
};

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
