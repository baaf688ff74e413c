#include "battle/game_map.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <string>

#include "battle/rules.h"
#include "engine/log.h"
#include "engine/noise.h"
#include "engine/rounding.h"

namespace battle {

namespace {

struct Step {
    int dc, dr;
};
constexpr Step EvenNb[6] = {{1, 0}, {-1, 0}, {0, -1}, {-1, -1}, {0, 1}, {-1, 1}};
constexpr Step OddNb[6] = {{1, 0}, {-1, 0}, {1, -1}, {0, -1}, {1, 1}, {0, 1}};

const Step* NeighborSteps(int row) {
    return (row & 1) ? OddNb : EvenNb;
}

bool Inside(int c, int r, int cols, int rows) {
    return c >= 0 && c < cols && r >= 0 && r < rows;
}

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

GameMap::GameMap(int cols, int rows, float hexR)
    : Cols(cols),
      Rows(rows),
      HexR(hexR),
      HexW(hexR * Sqrt3),
      grid_(static_cast<size_t>(cols) * rows, nullptr) {}

Sector* GameMap::At(int col, int row) const {
    return Inside(col, row, Cols, Rows) ? grid_[col + row * Cols] : nullptr;
}

Vec2 GameMap::CellPos(int col, int row) const {
    float shifted = (row & 1) ? col + 0.5f : static_cast<float>(col);
    float x = shifted * HexW + 0.5f * HexW - HexW * (Cols + 0.5f) * 0.5f;
    float y = HexR * ((Rows - 1) * 1.5f + 2) * 0.5f - HexR - 1.5f * row * HexR;
    return {x, y};
}

Vec2 GameMap::Size() const {
    return {HexW * (Cols + 0.5f), HexR * ((Rows - 1) * 1.5f + 2)};
}

int GameMap::TargetSectors(int level) {
    static constexpr int Targets[] = {12, 16, 20, 25, 30, 33, 36, 40};
    return Targets[std::clamp(level, 1, 8) - 1];
}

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

Sector& GameMap::AddSector(int col, int row) {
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
            if (Sector* n = At(s.Col + NeighborSteps(s.Row)[k].dc, s.Row + NeighborSteps(s.Row)[k].dr)) {
                s.Neighbors.push_back(n);
            }
        }
    }
}

std::optional<GameMap> GameMap::TryGenerate(int level, int attempt, float hexR, int cols, int rows,
                                            bool allLand, int variant) {
    engine::SeededRandom random(AttemptSeed(level, attempt, variant));
    float d = Rules::DifficultyFor(level);
    GameMap map(cols, rows, hexR);
    float ox = random.Value(), oy = random.Value(), tx = random.Value(), ty = random.Value();

    std::vector<char> land(static_cast<size_t>(cols) * rows, 0);
    for (int r = 0; r < rows; ++r) {
        float edge = (r == 0 || r == rows - 1) ? 0.08f : 0;
        for (int c = 0; c < cols; ++c) {
            land[c + r * cols] =
                allLand || engine::GradientNoise(100 * ox + 0.42f * c, 100 * oy + 0.42f * r) + edge > 0.33f;
        }
    }
    land = LargestComponent(land, cols, rows);
    int n = static_cast<int>(std::count(land.begin(), land.end(), 1));
    if (0.68f * cols * rows > n) return std::nullopt;

    // Trim the loosest cells, far from the centre first, until the island fits.
    while (n > MaxSectors) {
        int worst = -1, worstCount = 0;
        float worstTie = 0;
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < cols; ++c) {
                if (!land[c + r * cols]) continue;
                int count = LandNeighbors(land, c, r, cols, rows);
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
        land = LargestComponent(land, cols, rows);
        n = static_cast<int>(std::count(land.begin(), land.end(), 1));
    }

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
        float score =
            10.0f * s.Row - 6 * std::abs(s.Col - cols * 0.5f) + static_cast<float>(s.Neighbors.size());
        if (!home || score > homeScore) {
            home = &s;
            homeScore = score;
        }
    }
    MakeHq(*home, Owner::Player, 30);

    map.PlaceEnemies(level, d, random);
    if (map.EnemyFactions.empty()) return std::nullopt;
    map.PlaceCores(level, d);

    for (Sector& s : map.Sectors) {
        if (s.Owner != Owner::Neutral || s.Kind != SectorKind::Normal) continue;
        s.Troops = 1.5f * d + (4 + random.Range(0, 8)) + (s.Terrain == Terrain::Hills ? 4 : 0);
    }

    if (level >= 2) {
        auto steps = Distances(map, *home);
        std::vector<Sector*> candidates;
        for (Sector& s : map.Sectors) {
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
            if (std::find(castles.begin(), castles.end(), &s) != castles.end()) continue;
            float m = INFINITY;
            for (Sector* castle : castles) m = std::min(m, Distance(s.Pos, castle->Pos));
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
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Sector* a, const Sector* b) { return a->Pos.Length() < b->Pos.Length(); });
    int made = 0;
    for (Sector* s : candidates) {
        if (made >= wanted) break;
        bool touchesSpecial = std::any_of(s->Neighbors.begin(), s->Neighbors.end(),
                                          [](const Sector* n) { return n->Kind != SectorKind::Normal; });
        if (touchesSpecial) continue;
        s->Kind = SectorKind::Core;
        s->Troops = 3 * d + 22;
        ++made;
    }
}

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
