#pragma once
#include <optional>
#include <vector>

#include "battle/owner.h"
#include "battle/sector.h"
#include "engine/random.h"
#include "engine/vec2.h"
#include "progression/campaign_pay.h"
#include "records/map_layout.h"

namespace battle {

// The island of one battle: a grid of pointy-topped hexes, odd rows shifted right by half a cell.
// Sectors refer to each other by pointer, so a map moves but never copies.
class GameMap {
  public:
    static constexpr int MaxSectors = progression::CampaignPay::IslandMaxSectors;
    static constexpr float Sqrt3 = 1.7320508f;

    int Cols = 0;
    int Rows = 0;
    float HexR = 80;
    float HexW = 80 * Sqrt3;
    std::vector<Sector> Sectors;
    std::vector<engine::Vec2> WaterCells;
    std::vector<Owner> EnemyFactions;

    GameMap() = default;
    GameMap(int cols, int rows, float hexR);
    GameMap(GameMap&&) = default;
    GameMap& operator=(GameMap&&) = default;
    GameMap(const GameMap&) = delete;
    GameMap& operator=(const GameMap&) = delete;

    // The sector of a land cell; null for sea and for cells outside the grid.
    Sector* At(int col, int row) const;
    engine::Vec2 CellPos(int col, int row) const;
    // Width and height of the island's rectangle.
    engine::Vec2 Size() const;

    static int TargetSectors(int level);
    // One level and variant give the same island on every machine.
    static GameMap Generate(int level, float hexR, int variant);
    // Steps from `start` to every sector by id; unreachable sectors hold the largest int.
    static std::vector<int> Distances(const GameMap& map, const Sector& start);

    records::MapLayout ToLayout() const;
    // Nothing for a layout that does not describe an island (it may come from another device).
    static std::optional<GameMap> FromLayout(const records::MapLayout& layout, float hexR);

  private:
    // Tests reach the single attempt and the castle helper through it.
    friend struct GameMapTestPeer;

    static GameMap Generate(int level, float hexR, int cols, int rows, int variant);
    static std::optional<GameMap> TryGenerate(int level, int attempt, float hexR, int cols, int rows,
                                              bool allLand, int variant);
    static std::vector<char> LargestComponent(const std::vector<char>& land, int cols, int rows);
    static void MakeHq(Sector& sector, Owner owner, float troops);

    Sector& AddSector(int col, int row);
    void FillNeighbors();
    void PlaceEnemies(int level, float d, engine::SeededRandom& random);
    void PlaceCores(int level, float d);

    std::vector<Sector*> grid_;  // [col + row * Cols]
};

}  // namespace battle
