#pragma once
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "battle/game_map.h"
#include "records/map_layout.h"

// Hand-made islands for the tests of the battle, its interface and the game.
namespace test_support {

// The ids of the player's castle on a generated island and of its first neighbour: where a test's
// first march goes.
inline std::pair<int, int> CastleAndNeighbour(const battle::GameMap& island) {
    for (const battle::Sector& s : island.Sectors)
        if (s.Owner == battle::Owner::Player) return {s.Id, s.Neighbors.front()->Id};
    ADD_FAILURE() << "no castle of the player's on the island";
    return {0, 0};
}

// One land cell of a hand-made island.
struct Cell {
    int c, r;
    battle::Owner owner = battle::Owner::Neutral;
    float troops = 0;
    battle::SectorKind kind = battle::SectorKind::Normal;
    battle::Terrain terrain = battle::Terrain::Grass;
};

// The island through the same layout a peer sends, so a test island is checked like one from the
// network; cells become sectors in the order listed.
inline battle::GameMap Island(int cols, int rows, const std::vector<Cell>& cells,
                              std::vector<battle::Owner> enemies = {battle::Owner::Red}) {
    records::MapLayout layout;
    layout.cols = cols;
    layout.rows = rows;
    for (const Cell& cell : cells) {
        layout.col.push_back(cell.c);
        layout.row.push_back(cell.r);
        layout.terrain.push_back(static_cast<int>(cell.terrain));
        layout.kind.push_back(static_cast<int>(cell.kind));
        layout.owner.push_back(static_cast<int>(cell.owner));
        layout.troops.push_back(cell.troops);
    }
    for (battle::Owner e : enemies) layout.enemies.push_back(static_cast<int>(e));
    auto map = battle::GameMap::FromLayout(layout, 80);
    EXPECT_TRUE(map) << "bad test island";
    return map ? std::move(*map) : battle::GameMap();
}

}  // namespace test_support
