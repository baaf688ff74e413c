/*
 * Holds the island's geometry and its sector graph. Cells map to world positions centred on the
 * origin, and grid_ maps them to sectors, with null for sea. Sectors are added first, then
 * FillNeighbors links them through the grid, and Distances walks those links. Both grid_ and the
 * links hold addresses of elements in Sectors, so that vector must not reallocate once filling has
 * begun.
 */
#include "battle/game_map.h"

#include <climits>

#include "battle/game_map_grid.h"

// The island's grid: cell positions, the sectors on it and the steps between them.
namespace battle {

using hex_grid::Inside;
using hex_grid::NeighborSteps;

GameMap::GameMap(int cols, int rows, float hexR)
    : Cols(cols),
      Rows(rows),
      HexR(hexR),
      HexW(hexR * Sqrt3),
      grid_(static_cast<size_t>(cols) * rows, nullptr) {}

Sector* GameMap::At(int col, int row) const {
    return Inside(col, row, Cols, Rows) ? grid_[col + row * Cols] : nullptr;
}

engine::Vec2 GameMap::CellPos(int col, int row) const {
    float shifted = (row & 1) ? col + 0.5f : static_cast<float>(col);
    // The last term is half the island's width, which centres it on x = 0. With 3 columns, cell 0
    // of an even row lies at -1.25 HexW and cell 2 of an odd row at +1.25 HexW.
    float x = shifted * HexW + 0.5f * HexW - HexW * (Cols + 0.5f) * 0.5f;
    float y = HexR * ((Rows - 1) * 1.5f + 2) * 0.5f - HexR - 1.5f * row * HexR;
    return {x, y};
}

engine::Vec2 GameMap::Size() const {
    return {HexW * (Cols + 0.5f), HexR * ((Rows - 1) * 1.5f + 2)};
}

Sector& GameMap::AddSector(int col, int row) {
    // Callers reserve Sectors beforehand; a reallocation here would leave earlier grid_ entries
    // dangling. The id equals the index in Sectors, which Distances relies on.
    Sector& s = Sectors.emplace_back();
    s.Id = static_cast<int>(Sectors.size()) - 1;
    s.Col = col;
    s.Row = row;
    s.Pos = CellPos(col, row);
    grid_[col + row * Cols] = &s;
    return s;
}

void GameMap::FillNeighbors() {
    for (Sector& s : Sectors) {
        s.Neighbors.clear();
        for (int k = 0; k < 6; ++k) {
            // Needs the whole grid filled, since a sector added later would be missing from its
            // neighbours' lists.
            if (Sector* n = At(s.Col + NeighborSteps(s.Row)[k].dc, s.Row + NeighborSteps(s.Row)[k].dr)) {
                s.Neighbors.push_back(n);
            }
        }
    }
}

// Breadth-first search: links all cost one step, so the first visit gives the shortest count.
// INT_MAX doubles as the "not visited" mark.
std::vector<int> GameMap::Distances(const GameMap& map, const Sector& start) {
    std::vector<int> steps(map.Sectors.size(), INT_MAX);
    std::vector<const Sector*> queue{&start};
    steps[start.Id] = 0;
    for (size_t head = 0; head < queue.size(); ++head) {
        const Sector* s = queue[head];
        for (const Sector* n : s->Neighbors) {
            if (steps[n->Id] != INT_MAX) continue;
            steps[n->Id] = steps[s->Id] + 1;
            queue.push_back(n);
        }
    }
    return steps;
}

}  // namespace battle
