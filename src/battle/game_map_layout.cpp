/*
 * Converts an island to a flat record of parallel arrays and rebuilds it from one. LayoutProblem
 * vets the record before anything is built, and a refusal is logged and returned as an empty
 * optional. Rebuilding restores the sectors in their stored order, then derives the sea cells and
 * neighbour links, which the record does not carry. The hex size is not stored either, so the
 * caller supplies it.
 */
#include "battle/game_map.h"

#include <cmath>
#include <string>

#include "battle/game_map_grid.h"
#include "engine/log.h"

// The island as a layout record and back: a layout from another device is checked before use.
namespace battle {

// Entry i of each sector array describes the same sector. Writing in Sectors order means AddSector
// hands out the same ids when the island is rebuilt.
records::MapLayout GameMap::ToLayout() const {
    records::MapLayout layout;
    layout.cols = Cols;
    layout.rows = Rows;
    for (const Sector& s : Sectors) {
        layout.col.push_back(s.Col);
        layout.row.push_back(s.Row);
        layout.terrain.push_back(static_cast<int>(s.Terrain));
        layout.kind.push_back(static_cast<int>(s.Kind));
        layout.owner.push_back(Index(s.Owner));
        layout.troops.push_back(s.Troops);
    }
    for (Owner o : EnemyFactions) layout.enemies.push_back(Index(o));
    return layout;
}

namespace {

using hex_grid::Inside;

// A layout arrives from another device: it must describe a grid of sane size with one sector per
// land cell and known values, or building on it would index outside the grid.
std::string LayoutProblem(const records::MapLayout& l) {
    // Checked first because these sizes determine the allocation below, which is thereby at most
    // 64 * 64 = 4096 cells.
    if (l.cols < 1 || l.rows < 1 || l.cols > 64 || l.rows > 64) return "grid size out of range";
    size_t n = l.col.size();
    if (l.row.size() != n || l.terrain.size() != n || l.kind.size() != n || l.owner.size() != n ||
        l.troops.size() != n) {
        return "arrays of different lengths";
    }
    std::vector<char> used(static_cast<size_t>(l.cols) * l.rows, 0);
    for (size_t i = 0; i < n; ++i) {
        if (!Inside(l.col[i], l.row[i], l.cols, l.rows)) return "sector outside the grid";
        // The bounds test above makes this index valid. The count reads 0 on a cell's first sector
        // and nonzero on a second, which would otherwise replace the first in grid_.
        if (used[l.col[i] + l.row[i] * l.cols]++) return "two sectors on one cell";
        // The limits are literal: a new Terrain above 4 or SectorKind above 3 would be refused
        // until they are raised. The casts in FromLayout rely on this range check.
        if (l.terrain[i] < 0 || l.terrain[i] > 4 || l.kind[i] < 0 || l.kind[i] > 3 || l.owner[i] < 0 ||
            l.owner[i] >= OwnerCount) {
            return "unknown terrain, kind or owner";
        }
        // NaN is not less than 0, so the sign test alone would let it through.
        if (!std::isfinite(l.troops[i]) || l.troops[i] < 0) return "bad troop count";
    }
    for (int e : l.enemies) {
        if (e < Index(Owner::Red) || e > Index(Owner::Purple)) return "unknown enemy side";
    }
    return {};
}

}  // namespace

std::optional<GameMap> GameMap::FromLayout(const records::MapLayout& layout, float hexR) {
    if (auto problem = LayoutProblem(layout); !problem.empty()) {
        engine::Log::Warn("Island layout refused: " + problem);
        return std::nullopt;
    }
    GameMap map(layout.cols, layout.rows, hexR);
    // Reserved for the full count so that AddSector never moves sectors that grid_ already points
    // to.
    map.Sectors.reserve(layout.col.size());
    for (size_t i = 0; i < layout.col.size(); ++i) {
        Sector& s = map.AddSector(layout.col[i], layout.row[i]);
        s.Terrain = static_cast<Terrain>(layout.terrain[i]);
        s.Kind = static_cast<SectorKind>(layout.kind[i]);
        s.Owner = static_cast<Owner>(layout.owner[i]);
        s.Troops = layout.troops[i];
    }
    for (int r = 0; r < map.Rows; ++r) {
        for (int c = 0; c < map.Cols; ++c) {
            // Runs after all sectors are placed, since a null from At is what marks a cell as sea.
            if (!map.At(c, r)) map.WaterCells.push_back(map.CellPos(c, r));
        }
    }
    map.FillNeighbors();
    for (int e : layout.enemies) map.EnemyFactions.push_back(static_cast<Owner>(e));
    return map;
}

}  // namespace battle
