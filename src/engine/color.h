#pragma once
#include <optional>
#include <string_view>

namespace engine {

// A straight (non-premultiplied) colour with channels in 0..1. Multiplying two colours multiplies
// each channel, which is how a tint colours a white sprite.
struct Color {
    float r = 1, g = 1, b = 1, a = 1;

    // "#RRGGBB" (alpha 1) or "#RRGGBBAA"; nullopt for anything else.
    static constexpr std::optional<Color> Parse(std::string_view hex);
    // The same parse for colours written in code: an invalid text gives opaque magenta, easy to spot.
    static constexpr Color Hex(std::string_view hex) { return Parse(hex).value_or(Color{1, 0, 1, 1}); }
    constexpr Color WithAlpha(float alpha) const { return {r, g, b, alpha}; }
    friend constexpr Color operator*(Color p, Color q) {
        return {p.r * q.r, p.g * q.g, p.b * q.b, p.a * q.a};
    }
    friend constexpr bool operator==(Color p, Color q) = default;
};

namespace detail {
constexpr int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
}  // namespace detail

constexpr std::optional<Color> Color::Parse(std::string_view hex) {
    if (hex.empty() || hex[0] != '#' || (hex.size() != 7 && hex.size() != 9)) return std::nullopt;
    float channels[4] = {1, 1, 1, 1};
    for (size_t i = 0; 1 + 2 * i < hex.size(); ++i) {
        const int high = detail::HexDigit(hex[1 + 2 * i]), low = detail::HexDigit(hex[2 + 2 * i]);
        if (high < 0 || low < 0) return std::nullopt;
        channels[i] = static_cast<float>(high * 16 + low) / 255.0f;
    }
    return Color{channels[0], channels[1], channels[2], channels[3]};
}

// The game's named colours, used by name everywhere: the battle's toasts and effects, the catalogues'
// accents and every screen take them from here. Compile-time constants, so static tables may use them.
struct Palette {
    static constexpr Color SkyTop = Color::Hex("#A9D8EE");
    static constexpr Color SkyBottom = Color::Hex("#E6F4FA");
    static constexpr Color Sea = Color::Hex("#8CCFDD");
    static constexpr Color SeaLight = Color::Hex("#C3E6EE");
    static constexpr Color Foam = Color::Hex("#F0FAFC");
    static constexpr Color Grass = Color::Hex("#A8CF8E");
    static constexpr Color Meadow = Color::Hex("#C5DFA9");
    static constexpr Color Forest = Color::Hex("#86B97A");
    static constexpr Color Hills = Color::Hex("#D8C3A0");
    static constexpr Color Sand = Color::Hex("#EFE0B4");
    static constexpr Color Player = Color::Hex("#5B8BD9");
    static constexpr Color Red = Color::Hex("#D9706A");
    static constexpr Color Orange = Color::Hex("#E0A060");
    static constexpr Color Purple = Color::Hex("#A287C9");
    static constexpr Color Boss = Color::Hex("#C56590");
    static constexpr Color Neutral = Color::Hex("#FFFFFF");
    static constexpr Color Gold = Color::Hex("#F2C66D");
    static constexpr Color GoldDeep = Color::Hex("#E3A857");
    static constexpr Color Cream = Color::Hex("#FBF7EE");
    static constexpr Color Panel = Color::Hex("#FFFDF8");
    static constexpr Color Ink = Color::Hex("#3C3A36");
    static constexpr Color InkSoft = Color::Hex("#6E6A62");
    static constexpr Color Leaf = Color::Hex("#6BBF84");
    static constexpr Color Sky = Color::Hex("#6AAFD9");
    static constexpr Color Coral = Color::Hex("#E58A7E");
    static constexpr Color Grape = Color::Hex("#9A88D6");

    static constexpr Color Hex(std::string_view text) { return Color::Hex(text); }
};

}  // namespace engine
