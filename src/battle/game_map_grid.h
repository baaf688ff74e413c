#pragma once

// The hex grid's steps, shared by the island's generation, its grid and the layout check: odd rows
// are shifted right by half a cell, so a cell's six neighbours depend on its row.
namespace battle::hex_grid {

struct Step {
    int dc, dr;
};
inline constexpr Step EvenNb[6] = {{1, 0}, {-1, 0}, {0, -1}, {-1, -1}, {0, 1}, {-1, 1}};
inline constexpr Step OddNb[6] = {{1, 0}, {-1, 0}, {1, -1}, {0, -1}, {1, 1}, {0, 1}};

inline const Step* NeighborSteps(int row) {
    return (row & 1) ? OddNb : EvenNb;
}

inline bool Inside(int c, int r, int cols, int rows) {
    return c >= 0 && c < cols && r >= 0 && r < rows;
}

}  // namespace battle::hex_grid
