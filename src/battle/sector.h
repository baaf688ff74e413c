#pragma once
#include <string_view>
#include <vector>

#include "battle/owner.h"
#include "battle/rules.h"
#include "engine/vec2.h"

namespace battle {

// One land hex of the island. The map owns every sector; neighbours are fixed when the map is built.
struct Sector {
    int Id = 0;
    int Col = 0;
    int Row = 0;
    battle::Terrain Terrain = battle::Terrain::Grass;
    SectorKind Kind = SectorKind::Normal;
    battle::Owner Owner = battle::Owner::Neutral;
    float Troops = 0;
    int FortLevel = 0;
    float BuildTimer = 0;
    float BuildTotal = 6;
    engine::Vec2 Pos;
    std::vector<Sector*> Neighbors;

    float DefenseMultiplier(const Rules& rules) const;
    float Cap(const Rules& rules) const;
    float ProductionPerSecond(const Rules& rules) const;
    // The kind's word for castles, Cores and the lair, else the land's word.
    std::string_view Title() const;

    bool IsNeighbor(const Sector& other) const;
};

std::string_view TerrainTitle(Terrain terrain);

}  // namespace battle
