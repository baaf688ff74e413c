/*
 * Provides the battle's palette as float colours computed at compile time, and picks the one that
 * stands for an owner.
 */
#pragma once
#include <cstdint>

#include "battle/owner.h"

namespace battle {

// A colour as four floats in 0..1. The battle names colours by the palette's values; the drawing
// code above it turns them into tints.
struct Colour {
    float r = 1, g = 1, b = 1, a = 1;

    // Takes 0xRRGGBB and sets alpha to 1. For 0x5B8BD9 the bytes are 91, 139 and 217, giving about
    // 0.357, 0.545 and 0.851.
    static constexpr Colour Hex(std::uint32_t rgb) {
        return {((rgb >> 16) & 255) / 255.0f, ((rgb >> 8) & 255) / 255.0f, (rgb & 255) / 255.0f, 1};
    }
    // Compares the floats exactly, which works for colours built from the same hex value.
    friend bool operator==(const Colour&, const Colour&) = default;
};

namespace Colours {
inline constexpr Colour Player = Colour::Hex(0x5B8BD9);
inline constexpr Colour Red = Colour::Hex(0xD9706A);
inline constexpr Colour Orange = Colour::Hex(0xE0A060);
inline constexpr Colour Purple = Colour::Hex(0xA287C9);
inline constexpr Colour Boss = Colour::Hex(0xC56590);
inline constexpr Colour Neutral = Colour::Hex(0xFFFFFF);
inline constexpr Colour Gold = Colour::Hex(0xF2C66D);
inline constexpr Colour GoldDeep = Colour::Hex(0xE3A857);
inline constexpr Colour Leaf = Colour::Hex(0x6BBF84);
inline constexpr Colour Coral = Colour::Hex(0xE58A7E);
}  // namespace Colours

constexpr Colour OwnerColour(Owner owner) {
    switch (owner) {
        case Owner::Player:
            return Colours::Player;
        case Owner::Red:
            return Colours::Red;
        case Owner::Orange:
            return Colours::Orange;
        case Owner::Purple:
            return Colours::Purple;
        case Owner::Boss:
            return Colours::Boss;
        // Covers Neutral and also an owner added without a case of its own, which would show as
        // white.
        default:
            return Colours::Neutral;
    }
}

}  // namespace battle
