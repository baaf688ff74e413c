/*
 * Builds an island from noise: the largest connected piece of land becomes sectors, then the
 * player's castle, the enemy castles, the cores, the neutral garrisons and, from a certain level,
 * a boss lair are set in that order, since later steps read the owners and kinds set earlier. One
 * seeded random stream feeds a whole attempt, so adding, dropping or reordering a draw changes
 * what follows it. An attempt with too little land or no enemy yields nothing, and the next starts
 * from another seed.
 */
#include "battle/game_map.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "battle/game_map_grid.h"
#include "battle/rules.h"
#include "engine/noise.h"
#include "engine/rounding.h"

// Island generation. Compiled without fused multiply-adds like the rest of the battle, so one level
// and variant give the same island everywhere.
namespace battle {

namespace {

using hex_grid::Inside;
using hex_grid::NeighborSteps;

// Cells outside the grid count as sea, so an edge cell scores low and tends to be trimmed early.
int LandNeighbors(const std::vector<char>& land, int c, int r, int cols, int rows) {
    int count = 0;
    for (int k = 0; k < 6; ++k) {
        int nc = c + NeighborSteps(r)[k].dc, nr = r + NeighborSteps(r)[k].dr;
        if (Inside(nc, nr, cols, rows) && land[nc + nr * cols]) ++count;
    }
    return count;
}

Terrain TerrainOf(float v) {
    if (v < 0.3f) return Terrain::Sand;
    if (v < 0.48f) return Terrain::Grass;
    if (v < 0.58f) return Terrain::Meadow;
    if (v < 0.72f) return Terrain::Forest;
    return Terrain::Hills;
}

std::uint32_t AttemptSeed(int level, int attempt, int variant) {
    // 32-bit wrapping arithmetic, so every platform gets the same seed.
    return static_cast<std::uint32_t>(attempt) * 104729u + static_cast<std::uint32_t>(level) * 7919u +
           static_cast<std::uint32_t>(variant) * 15485863u + 17u;
}

}  // namespace

int GameMap::TargetSectors(int level) {
    static constexpr int Targets[] = {12, 16, 20, 25, 30, 33, 36, 40};
    return Targets[std::clamp(level, 1, 8) - 1];
}

// Oversizes the grid because part of it will be sea: level 1 wants 12 sectors, so area is 14.6,
// cols 3 and rows 5, or 15 cells.
GameMap GameMap::Generate(int level, float hexR, int variant) {
    float area = TargetSectors(level) / 0.82f;
    int cols = std::max(3, engine::RoundToInt(std::sqrt(area / 1.39f)));
    int rows = std::max(4, static_cast<int>(std::ceil(area / cols)));
    return Generate(level, hexR, cols, rows, variant);
}

GameMap GameMap::Generate(int level, float hexR, int cols, int rows, int variant) {
    for (int attempt = 0; attempt < 30; ++attempt) {
        if (auto map = TryGenerate(level, attempt, hexR, cols, rows, false, variant)) return std::move(*map);
    }
    // The last resort makes every cell land, so the grid is one piece and passes the land share
    // check.
    return std::move(*TryGenerate(level, 999, hexR, cols, rows, true, variant));
}

std::vector<char> GameMap::LargestComponent(const std::vector<char>& land, int cols, int rows) {
    std::vector<char> best(land.size(), 0), seen(land.size(), 0);
    std::vector<int> group, queue;
    size_t bestSize = 0;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            int start = c + r * cols;
            if (!land[start] || seen[start]) continue;
            group.clear();
            queue.assign(1, start);
            seen[start] = 1;
            for (size_t head = 0; head < queue.size(); ++head) {
                int cell = queue[head];
                group.push_back(cell);
                int cc = cell % cols, cr = cell / cols;
                for (int k = 0; k < 6; ++k) {
                    int nc = cc + NeighborSteps(cr)[k].dc, nr = cr + NeighborSteps(cr)[k].dr;
                    if (!Inside(nc, nr, cols, rows)) continue;
                    int next = nc + nr * cols;
                    if (land[next] && !seen[next]) {
                        // Marked when queued, not when visited, so a cell reached from two
                        // neighbours enters the group once.
                        seen[next] = 1;
                        queue.push_back(next);
                    }
                }
            }
            if (group.size() > bestSize) {
                bestSize = group.size();
                std::fill(best.begin(), best.end(), 0);
                for (int cell : group) best[cell] = 1;
            }
        }
    }
    return best;
}

void GameMap::MakeHq(Sector& sector, Owner owner, float troops) {
    sector.Troops = troops;
    sector.Kind = SectorKind::HQ;
    sector.Owner = owner;
    // A castle never stands in a forest or on hills.
    if (sector.Terrain == Terrain::Forest || sector.Terrain == Terrain::Hills)
        sector.Terrain = Terrain::Grass;
}

std::optional<GameMap> GameMap::TryGenerate(int level, int attempt, float hexR, int cols, int rows,
                                            bool allLand, int variant) {
    engine::SeededRandom random(AttemptSeed(level, attempt, variant));
    float d = Rules::DifficultyFor(level);
    GameMap map(cols, rows, hexR);
    float ox = random.Value(), oy = random.Value(), tx = random.Value(), ty = random.Value();

    std::vector<char> land(static_cast<size_t>(cols) * rows, 0);
    for (int r = 0; r < rows; ++r) {
        // The top and bottom rows need noise above 0.25 instead of 0.33, so land reaches them more
        // easily.
        float edge = (r == 0 || r == rows - 1) ? 0.08f : 0;
        for (int c = 0; c < cols; ++c) {
            land[c + r * cols] =
                allLand || engine::GradientNoise(100 * ox + 0.42f * c, 100 * oy + 0.42f * r) + edge > 0.33f;
        }
    }
    land = LargestComponent(land, cols, rows);
    int n = static_cast<int>(std::count(land.begin(), land.end(), 1));
    // Measured before trimming: a 3 by 5 grid needs at least 10.2 cells, so 10 is rejected and 11
    // passes.
    if (0.68f * cols * rows > n) return std::nullopt;

    // Trim the loosest cells, far from the centre first, until the island fits.
    while (n > MaxSectors) {
        int worst = -1, worstCount = 0;
        float worstTie = 0;
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < cols; ++c) {
                if (!land[c + r * cols]) continue;
                int count = LandNeighbors(land, c, r, cols, rows);
                // Only decides between equal neighbour counts. The random part, up to 0.5, is
                // drawn for each land cell in each pass, so trimming shifts the later draws.
                float tie =
                    std::abs(r - (rows - 1) / 2.0f) + std::abs(c - (cols - 1) / 2.0f) + 0.5f * random.Value();
                if (worst < 0 || count < worstCount || (count == worstCount && tie > worstTie)) {
                    worst = c + r * cols;
                    worstCount = count;
                    worstTie = tie;
                }
            }
        }
        land[worst] = 0;
        // Removing a cell can split the island, so a cut-off part is dropped too and n may fall by
        // more than one.
        land = LargestComponent(land, cols, rows);
        n = static_cast<int>(std::count(land.begin(), land.end(), 1));
    }

    // Room for all n sectors up front keeps the vector from reallocating, which would break
    // pointers to sectors already added.
    map.Sectors.reserve(n);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            if (!land[c + r * cols]) {
                map.WaterCells.push_back(map.CellPos(c, r));
                continue;
            }
            Sector& s = map.AddSector(c, r);
            s.Terrain = TerrainOf(engine::GradientNoise(100 * tx + 0.55f * c, 100 * ty + 0.55f * r));
        }
    }
    map.FillNeighbors();

    // The player starts at the bottom of the island, near the middle.
    Sector* home = nullptr;
    float homeScore = 0;
    for (Sector& s : map.Sectors) {
        // A row further down is worth 10 and a column off the middle costs 6: with 6 columns, row
        // 8, column 3 and 4 neighbours score 84.
        float score =
            10.0f * s.Row - 6 * std::abs(s.Col - cols * 0.5f) + static_cast<float>(s.Neighbors.size());
        if (!home || score > homeScore) {
            home = &s;
            homeScore = score;
        }
    }
    // Must come before PlaceEnemies, which takes the first castle it finds as the player's.
    MakeHq(*home, Owner::Player, 30);

    map.PlaceEnemies(level, d, random);
    if (map.EnemyFactions.empty()) return std::nullopt;
    map.PlaceCores(level, d);

    for (Sector& s : map.Sectors) {
        // Castles, cores and enemy land keep the troops they were given. With d = 2 a neutral
        // sector gets 7 to 14, on hills 11 to 18.
        if (s.Owner != Owner::Neutral || s.Kind != SectorKind::Normal) continue;
        s.Troops = 1.5f * d + (4 + random.Range(0, 8)) + (s.Terrain == Terrain::Hills ? 4 : 0);
    }

    if (level >= progression::CampaignPay::LairFromLevel) {
        auto steps = Distances(map, *home);
        std::vector<Sector*> candidates;
        for (Sector& s : map.Sectors) {
            // At least three steps from the player's castle; if no neutral sector qualifies, the
            // island has no lair.
            if (s.Owner == Owner::Neutral && s.Kind == SectorKind::Normal && steps[s.Id] > 2)
                candidates.push_back(&s);
        }
        if (!candidates.empty()) {
            Sector& lair = *candidates[random.Range(0, static_cast<int>(candidates.size()))];
            lair.Kind = SectorKind::BossLair;
            lair.Owner = Owner::Boss;
            lair.Troops = 15 * d + 50;
        }
    }
    // Moved into the optional; the sector buffer moves whole, so pointers between sectors stay
    // valid.
    return map;
}

void GameMap::PlaceEnemies(int level, float d, engine::SeededRandom& random) {
    static constexpr Owner Order[] = {Owner::Red, Owner::Orange, Owner::Purple};
    int enemies = level <= 1 ? 1 : level <= 4 ? 2 : 3;
    std::vector<Sector*> castles;
    for (Sector& s : Sectors) {
        if (s.Kind == SectorKind::HQ) castles.push_back(&s);
    }
    auto steps = Distances(*this, *castles.front());
    for (int k = 0; k < enemies; ++k) {
        Sector* best = nullptr;
        float bestScore = 0;
        for (Sector& s : Sectors) {
            // Only castles are barred, so a sector an earlier faction took as a neighbour can
            // still become a later one's castle.
            if (std::find(castles.begin(), castles.end(), &s) != castles.end()) continue;
            float m = INFINITY;
            for (Sector* castle : castles) m = std::min(m, Distance(s.Pos, castle->Pos));
            // Favours sectors far from the nearest castle, many steps from the player and high on
            // the map: m = 300, 4 steps and row 1 give 328 plus up to 10.
            float score = m + 8.0f * steps[s.Id] - 4.0f * s.Row + 10 * random.Value();
            if (!best || score > bestScore) {
                best = &s;
                bestScore = score;
            }
        }
        if (!best) return;
        MakeHq(*best, Order[k], 3 * d + 18);
        castles.push_back(best);
        EnemyFactions.push_back(Order[k]);
        if (level < 3) continue;
        for (Sector* n : best->Neighbors) {
            // Leaves castles and earlier factions' land alone; no random number is drawn for them.
            if (n->Owner != Owner::Neutral) continue;
            if (random.Value() < 0.5f) {
                n->Owner = Order[k];
                n->Troops = d + 6;
            }
        }
    }
}

void GameMap::PlaceCores(int level, float d) {
    int wanted = 1 + (level >= 3 ? 1 : 0) + (level >= 6 ? 1 : 0);
    std::vector<Sector*> candidates;
    for (Sector& s : Sectors) {
        if (s.Owner == Owner::Neutral && s.Kind == SectorKind::Normal) candidates.push_back(&s);
    }
    // Nearest to the origin first; the stable sort keeps ties in sector order, so the result is
    // the same with every standard library.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Sector* a, const Sector* b) { return a->Pos.Length() < b->Pos.Length(); });
    int made = 0;
    for (Sector* s : candidates) {
        if (made >= wanted) break;
        // Reads the kinds as they stand now, so a core just made bars its neighbours; fewer than
        // wanted may be placed.
        bool touchesSpecial = std::any_of(s->Neighbors.begin(), s->Neighbors.end(),
                                          [](const Sector* n) { return n->Kind != SectorKind::Normal; });
        if (touchesSpecial) continue;
        s->Kind = SectorKind::Core;
        s->Troops = 3 * d + 22;
        ++made;
    }
}

}  // namespace battle
