#pragma once
#include <string_view>

#include "battle/owner.h"
#include "engine/ui/geometry.h"

namespace presentation {

// The interface's colour: straight (non-premultiplied) r, g, b, a in 0..1.
using Color = engine::ui::Color;

namespace detail {
constexpr int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "#RRGGBB" (alpha 1); a malformed text gives opaque white.
constexpr Color ParseHex(std::string_view text) {
    if (text.size() != 7 || text[0] != '#') return {};
    float channel[3] = {};
    for (int i = 0; i < 3; ++i) {
        int high = HexDigit(text[1 + 2 * i]), low = HexDigit(text[2 + 2 * i]);
        if (high < 0 || low < 0) return {};
        channel[i] = static_cast<float>(high * 16 + low) / 255.0f;
    }
    return {channel[0], channel[1], channel[2], 1};
}
}  // namespace detail

// The game's named colours, used by name everywhere, and four small colour functions.
// Compile-time constants, so other static tables may use them safely.
struct Palette {
    static constexpr Color SkyTop = detail::ParseHex("#A9D8EE");
    static constexpr Color SkyBottom = detail::ParseHex("#E6F4FA");
    static constexpr Color Sea = detail::ParseHex("#8CCFDD");
    static constexpr Color SeaLight = detail::ParseHex("#C3E6EE");
    static constexpr Color Foam = detail::ParseHex("#F0FAFC");
    static constexpr Color Grass = detail::ParseHex("#A8CF8E");
    static constexpr Color Meadow = detail::ParseHex("#C5DFA9");
    static constexpr Color Forest = detail::ParseHex("#86B97A");
    static constexpr Color Hills = detail::ParseHex("#D8C3A0");
    static constexpr Color Sand = detail::ParseHex("#EFE0B4");
    static constexpr Color Player = detail::ParseHex("#5B8BD9");
    static constexpr Color Red = detail::ParseHex("#D9706A");
    static constexpr Color Orange = detail::ParseHex("#E0A060");
    static constexpr Color Purple = detail::ParseHex("#A287C9");
    static constexpr Color Boss = detail::ParseHex("#C56590");
    static constexpr Color Neutral = detail::ParseHex("#FFFFFF");
    static constexpr Color Gold = detail::ParseHex("#F2C66D");
    static constexpr Color GoldDeep = detail::ParseHex("#E3A857");
    static constexpr Color Cream = detail::ParseHex("#FBF7EE");
    static constexpr Color Panel = detail::ParseHex("#FFFDF8");
    static constexpr Color Ink = detail::ParseHex("#3C3A36");
    static constexpr Color InkSoft = detail::ParseHex("#6E6A62");
    static constexpr Color Leaf = detail::ParseHex("#6BBF84");
    static constexpr Color Sky = detail::ParseHex("#6AAFD9");
    static constexpr Color Coral = detail::ParseHex("#E58A7E");
    static constexpr Color Grape = detail::ParseHex("#9A88D6");

    static constexpr Color Hex(std::string_view text) { return detail::ParseHex(text); }
    static Color OwnerColor(battle::Owner owner);
    static Color TerrainColor(battle::Terrain terrain);
    // Scales r, g and b by k (unclamped); alpha is kept.
    static Color Darken(Color c, float k);
    // Moves all four channels towards opaque white by k, clamped to 0..1.
    static Color Lighten(Color c, float k);
};

}  // namespace presentation
