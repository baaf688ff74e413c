#include "battle/game_map.h"

#include <cmath>
#include <string>

#include "battle/game_map_grid.h"
#include "engine/log.h"

// The island as a layout record and back: a layout from another device is checked before use.
namespace battle {

records::MapLayout GameMap::ToLayout() const {
    records::MapLayout layout;
    layout.cols = Cols;
    layout.rows = Rows;
    for (const Sector& s : Sectors) {
        layout.c.push_back(s.Col);
        layout.r.push_back(s.Row);
        layout.te.push_back(static_cast<int>(s.Terrain));
        layout.kd.push_back(static_cast<int>(s.Kind));
        layout.ow.push_back(Index(s.Owner));
        layout.tr.push_back(s.Troops);
    }
    for (Owner o : EnemyFactions) layout.enemies.push_back(Index(o));
    return layout;
}

namespace {

using hex_grid::Inside;

// A layout arrives from another device: it must describe a grid of sane size with one sector per
// land cell and known values, or building on it would index outside the grid.
std::string LayoutProblem(const records::MapLayout& l) {
    if (l.cols < 1 || l.rows < 1 || l.cols > 64 || l.rows > 64) return "grid size out of range";
    size_t n = l.c.size();
    if (l.r.size() != n || l.te.size() != n || l.kd.size() != n || l.ow.size() != n || l.tr.size() != n) {
        return "arrays of different lengths";
    }
    std::vector<char> used(static_cast<size_t>(l.cols) * l.rows, 0);
    for (size_t i = 0; i < n; ++i) {
        if (!Inside(l.c[i], l.r[i], l.cols, l.rows)) return "sector outside the grid";
        if (used[l.c[i] + l.r[i] * l.cols]++) return "two sectors on one cell";
        if (l.te[i] < 0 || l.te[i] > 4 || l.kd[i] < 0 || l.kd[i] > 3 || l.ow[i] < 0 ||
            l.ow[i] >= OwnerCount) {
            return "unknown terrain, kind or owner";
        }
        if (!std::isfinite(l.tr[i]) || l.tr[i] < 0) return "bad troop count";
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
    map.Sectors.reserve(layout.c.size());
    for (size_t i = 0; i < layout.c.size(); ++i) {
        Sector& s = map.AddSector(layout.c[i], layout.r[i]);
        s.Terrain = static_cast<Terrain>(layout.te[i]);
        s.Kind = static_cast<SectorKind>(layout.kd[i]);
        s.Owner = static_cast<Owner>(layout.ow[i]);
        s.Troops = layout.tr[i];
    }
    for (int r = 0; r < map.Rows; ++r) {
        for (int c = 0; c < map.Cols; ++c) {
            if (!map.At(c, r)) map.WaterCells.push_back(map.CellPos(c, r));
        }
    }
    map.FillNeighbors();
    for (int e : layout.enemies) map.EnemyFactions.push_back(static_cast<Owner>(e));
    return map;
}

}  // namespace battle
