/*
 * Works out a sector's defence, troop cap and production from its terrain, kind, fort level and
 * owner under the given Rules. The local functions supply the base values, and the methods add
 * what the fort and the owner bring. Nothing is cached, so a change of owner or fort counts from
 * the next call.
 */
#include "battle/sector.h"

#include <algorithm>

namespace battle {

namespace {

float TerrainDefense(Terrain terrain) {
    switch (terrain) {
        case Terrain::Forest:
            return 1.25f;
        case Terrain::Hills:
            return 1.5f;
        case Terrain::Sand:
            return 0.9f;
        default:
            return 1;
    }
}

float KindDefense(SectorKind kind) {
    switch (kind) {
        case SectorKind::BossLair:
            return 0.5f;
        case SectorKind::Core:
            return 0.2f;
        case SectorKind::HQ:
            return 0.4f;
        default:
            return 0;
    }
}

float KindCap(SectorKind kind) {
    switch (kind) {
        case SectorKind::BossLair:
            return 999;
        case SectorKind::HQ:
            return 80;
        case SectorKind::Core:
            return 65;
        default:
            return 50;
    }
}

float KindProduction(SectorKind kind) {
    switch (kind) {
        case SectorKind::HQ:
            return 1.4f;
        case SectorKind::Core:
            return 1.0f;
        // Also covers a boss lair held by a side other than Boss; Boss itself never gets here, as
        // ProductionPerSecond returns earlier for it.
        default:
            return 0.45f;
    }
}

}  // namespace

float Sector::DefenseMultiplier(const Rules& rules) const {
    // Terrain is the base, and kind and fort add to it: an HQ on Hills with two fort levels gets
    // 1.5 + 0.4 + 0.6 = 2.5.
    float m = TerrainDefense(Terrain) + KindDefense(Kind) + 0.3f * FortLevel;
    // The bonus is added, not multiplied: 0.2 would lift that 2.5 to 2.7.
    if (rules.IsHuman(Owner)) m += rules.PlayerDefenseBonus;
    return m;
}

float Sector::Cap(const Rules& rules) const {
    // An HQ with two fort levels holds 80 + 40 = 120.
    float cap = KindCap(Kind) + 20.0f * FortLevel;
    if (rules.IsHuman(Owner)) cap += rules.PlayerCapBonus;
    return cap;
}

float Sector::ProductionPerSecond(const Rules& rules) const {
    if (Owner == battle::Owner::Neutral) return 0;
    // The boss ignores kind, terrain and EnemyProductionMult. At difficulty 8 and strength 0.75 it
    // makes 0.75 * (0.4 + 0.6) = 0.75.
    if (Owner == battle::Owner::Boss) return rules.EnemyStrength * (rules.Difficulty * 0.05f + 0.6f);
    // The field Terrain hides the enum of the same name here, hence the battle:: prefix. A normal
    // Meadow sector starts from 0.45 + 0.15 = 0.6.
    float base = KindProduction(Kind) + (Terrain == battle::Terrain::Meadow ? 0.15f : 0);
    return base * (rules.IsHuman(Owner) ? rules.PlayerProductionMult : rules.EnemyProductionMult);
}

std::string_view TerrainTitle(Terrain terrain) {
    switch (terrain) {
        case Terrain::Meadow:
            return "Meadow";
        case Terrain::Forest:
            return "Forest";
        case Terrain::Hills:
            return "Hills";
        case Terrain::Sand:
            return "Dunes";
        default:
            return "Grassland";
    }
}

std::string_view Sector::Title() const {
    switch (Kind) {
        case SectorKind::HQ:
            return "Headquarters";
        case SectorKind::Core:
            return "Core Sector";
        case SectorKind::BossLair:
            return "Boss Lair";
        default:
            return TerrainTitle(Terrain);
    }
}

bool Sector::IsNeighbor(const Sector& other) const {
    // Compares addresses, so a copy of a neighbouring sector does not count as one.
    return std::find(Neighbors.begin(), Neighbors.end(), &other) != Neighbors.end();
}

}  // namespace battle
