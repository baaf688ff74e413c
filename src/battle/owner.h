#pragma once
#include <array>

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

}  // namespace battle
