#pragma once
#include <array>

#include "engine/color.h"

namespace battle {

// The sides of a battle. The value indexes per-side arrays (gold) and is the bit of the human mask.
enum class Owner : int { Neutral = 0, Player = 1, Red = 2, Orange = 3, Purple = 4, Boss = 5 };
inline constexpr int OwnerCount = 6;

enum class Terrain : int { Grass = 0, Meadow = 1, Forest = 2, Hills = 3, Sand = 4 };

enum class SectorKind : int { Normal = 0, HQ = 1, Core = 2, BossLair = 3 };

inline constexpr int Index(Owner owner) {
    return static_cast<int>(owner);
}

template <typename T>
using PerOwner = std::array<T, OwnerCount>;

// The colour a side is drawn, toasted and flashed in; white for Neutral and any other value.
constexpr engine::Color OwnerColor(Owner owner) {
    switch (owner) {
        case Owner::Player:
            return engine::Palette::Player;
        case Owner::Red:
            return engine::Palette::Red;
        case Owner::Orange:
            return engine::Palette::Orange;
        case Owner::Purple:
            return engine::Palette::Purple;
        case Owner::Boss:
            return engine::Palette::Boss;
        default:
            return engine::Palette::Neutral;
    }
}

}  // namespace battle
