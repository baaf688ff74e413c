/*
 * Checks finished islands against the rules that hold at any level: grid size, links between
 * sectors, who owns what, garrisons and cell positions. Each test generates its own maps from a
 * level, a fixed size of 80 and a variant, so no state passes between tests and a failure can be
 * repeated from the traced numbers. The layout tests send an island through its record and JSON
 * text and back, then damage a small valid layout one field at a time. Distances from the player's
 * castle serve both as a proof that the island is connected and as the measure for where a lair
 * may stand.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>

#include "battle/game_map.h"
#include "battle/rules.h"
#include "records/json_io.h"
#include "records/map_layout.h"

using namespace battle;

namespace {

int CountKind(const GameMap& map, SectorKind kind) {
    return static_cast<int>(std::count_if(map.Sectors.begin(), map.Sectors.end(),
                                          [&](const Sector& s) { return s.Kind == kind; }));
}

// Needs a map with a castle of the player, as the search result is dereferenced at once. The
// reference stays valid only as long as the map's sectors do.
const Sector& PlayerCastle(const GameMap& map) {
    return *std::find_if(map.Sectors.begin(), map.Sectors.end(), [](const Sector& s) {
        return s.Owner == Owner::Player && s.Kind == SectorKind::HQ;
    });
}

}  // namespace

// The first and last rows probe the ends of the scale: level -2 gets the island of level 1, and
// level 12 that of level 8. The target lies below the full grid, for example 30 of 5 x 8 = 40
// cells at level 5.
TEST(GameMap, GridSizeFollowsTheLevel) {
    const struct {
        int level, cols, rows, target;
    } table[] = {{-2, 3, 5, 12}, {1, 3, 5, 12}, {2, 4, 5, 16}, {3, 4, 7, 20}, {4, 5, 7, 25},
                 {5, 5, 8, 30},  {6, 5, 9, 33}, {7, 6, 8, 36}, {8, 6, 9, 40}, {12, 6, 9, 40}};
    for (const auto& row : table) {
        SCOPED_TRACE(row.level);
        EXPECT_EQ(GameMap::TargetSectors(row.level), row.target);
        GameMap map = GameMap::Generate(row.level, 80, 0);
        EXPECT_EQ(map.Cols, row.cols);
        EXPECT_EQ(map.Rows, row.rows);
    }
}

TEST(GameMap, EveryIslandKeepsTheGenerationRules) {
    for (int level = 1; level <= 14; ++level) {
        // One enemy at level 1, two at levels 2 to 4, three from level 5 on.
        int enemies = level == 1 ? 1 : level <= 4 ? 2 : 3;
        int wantedCores = 1 + (level >= 3) + (level >= 6);
        for (int variant = 0; variant < 60; ++variant) {
            SCOPED_TRACE(testing::Message() << "level " << level << " variant " << variant);
            GameMap map = GameMap::Generate(level, 80, variant);
            int n = static_cast<int>(map.Sectors.size());
            ASSERT_LE(n, GameMap::MaxSectors);
            // Each grid cell is either a sector or water, so cells dropped during generation must
            // turn up among the water cells.
            EXPECT_EQ(n + static_cast<int>(map.WaterCells.size()), map.Cols * map.Rows);

            for (int i = 0; i < n; ++i) {
                const Sector& s = map.Sectors[i];
                // Ids double as indexes into Sectors, and the distance list is read by Id, so a
                // gap or a swap would mix up sectors.
                EXPECT_EQ(s.Id, i);
                // Compares addresses, not contents: the cell lookup must lead into this map's own
                // Sectors, also after Generate has returned the map by value.
                EXPECT_EQ(map.At(s.Col, s.Row), &s);
                EXPECT_EQ(s.Pos, map.CellPos(s.Col, s.Row));
                // Links run both ways; a one-way link would let a march go out but not back.
                for (const Sector* nb : s.Neighbors) EXPECT_TRUE(nb->IsNeighbor(s));
            }

            const Sector& home = PlayerCastle(map);
            // Distances leaves INT_MAX on sectors it cannot reach, so a single such entry means
            // the island is split.
            auto steps = GameMap::Distances(map, home);
            EXPECT_EQ(std::count(steps.begin(), steps.end(), INT_MAX), 0) << "island is not connected";

            const std::vector<Owner> order = {Owner::Red, Owner::Orange, Owner::Purple};
            // Enemy sides are taken from the front of a fixed order: two enemies are Red and
            // Orange, never Red and Purple.
            EXPECT_EQ(map.EnemyFactions, std::vector<Owner>(order.begin(), order.begin() + enemies));
            EXPECT_EQ(CountKind(map, SectorKind::HQ), enemies + 1);
            // The wanted number is an upper bound, as a cramped island may lack room for all
            // Cores, but one is required on each island.
            EXPECT_LE(CountKind(map, SectorKind::Core), wantedCores);
            EXPECT_GE(CountKind(map, SectorKind::Core), 1);

            for (const Sector& s : map.Sectors) {
                if (s.Kind == SectorKind::HQ) {
                    EXPECT_NE(s.Terrain, Terrain::Forest);
                    EXPECT_NE(s.Terrain, Terrain::Hills);
                }
                if (s.Kind != SectorKind::Core) continue;
                for (const Sector* nb : s.Neighbors) {
                    EXPECT_NE(nb->Kind, SectorKind::Core) << "two Cores touch";
                    EXPECT_NE(nb->Kind, SectorKind::HQ) << "a Core touches a castle";
                }
            }

            int lairs = CountKind(map, SectorKind::BossLair);
            EXPECT_LE(lairs, level >= 2 ? 1 : 0);
            for (const Sector& s : map.Sectors) {
                if (s.Kind == SectorKind::BossLair) {
                    EXPECT_EQ(s.Owner, Owner::Boss);
                    // Two steps from the player's castle is still too near, so the closest lair
                    // stands at three.
                    EXPECT_GT(steps[s.Id], 2);
                    // At difficulty 4.5 this gives 15 x 4.5 + 50 = 117.5 troops.
                    EXPECT_FLOAT_EQ(s.Troops, 15 * Rules::DifficultyFor(level) + 50);
                }
                // Below level 3 castles take no neighbouring land, so plain sectors must still be
                // neutral.
                if (level < 3 && s.Kind == SectorKind::Normal) {
                    EXPECT_EQ(s.Owner, Owner::Neutral);
                }
            }
        }
    }
}

// Level 1 has difficulty 1, which turns the formulas into plain numbers: an enemy castle 3 + 18 =
// 21, a Core 3 + 22 = 25, neutral land 1.5 + 4 = 5.5.
TEST(GameMap, LevelOneGarrisons) {
    for (int variant = 0; variant < 20; ++variant) {
        GameMap map = GameMap::Generate(1, 80, variant);
        for (const Sector& s : map.Sectors) {
            // Owner alone is enough here, because on level 1 the player holds nothing but the
            // castle.
            if (s.Owner == Owner::Player) {
                EXPECT_FLOAT_EQ(s.Troops, 30);
            }
            if (s.Owner == Owner::Red) {
                EXPECT_FLOAT_EQ(s.Troops, 21);
            }
            if (s.Kind == SectorKind::Core) {
                EXPECT_FLOAT_EQ(s.Troops, 25);
            }
            if (s.Owner != Owner::Neutral || s.Kind != SectorKind::Normal) continue;
            float low = s.Terrain == Terrain::Hills ? 9.5f : 5.5f;
            EXPECT_GE(s.Troops, low);
            EXPECT_LE(s.Troops, low + 7);
            // Exact equality works because 5.5 and 9.5 have exact float forms, so a whole number
            // added to them is subtracted without error.
            EXPECT_EQ(s.Troops - low, std::floor(s.Troops - low)) << "garrisons grow in whole troops";
        }
    }
}

TEST(GameMap, SameLevelAndVariantGiveTheSameIsland) {
    for (int level : {1, 5, 12}) {
        auto a = records::ToJsonText(GameMap::Generate(level, 80, 7).ToLayout());
        auto b = records::ToJsonText(GameMap::Generate(level, 80, 7).ToLayout());
        EXPECT_EQ(a, b);
        // The next variant must differ, or a generator that ignored the variant would pass.
        EXPECT_NE(a, records::ToJsonText(GameMap::Generate(level, 80, 8).ToLayout()));
    }
}

TEST(GameMap, LayoutRoundTripRebuildsTheSameIsland) {
    for (int level : {1, 3, 8, 12}) {
        GameMap original = GameMap::Generate(level, 80, 3);
        auto text = records::ToJsonText(original.ToLayout());
        auto layout = records::FromJsonText<records::MapLayout>(text);
        ASSERT_TRUE(layout);
        auto rebuilt = GameMap::FromLayout(*layout, 80);
        ASSERT_TRUE(rebuilt);
        // The sizes must agree before the loop uses one index for both lists.
        ASSERT_EQ(rebuilt->Sectors.size(), original.Sectors.size());
        EXPECT_EQ(rebuilt->WaterCells, original.WaterCells);
        EXPECT_EQ(rebuilt->EnemyFactions, original.EnemyFactions);
        for (size_t i = 0; i < original.Sectors.size(); ++i) {
            const Sector& a = original.Sectors[i];
            const Sector& b = rebuilt->Sectors[i];
            // Troops are compared exactly, so the JSON text must carry each float without loss.
            EXPECT_EQ(std::tie(a.Id, a.Col, a.Row, a.Terrain, a.Kind, a.Owner, a.Troops),
                      std::tie(b.Id, b.Col, b.Row, b.Terrain, b.Kind, b.Owner, b.Troops));
            EXPECT_EQ(a.Pos, b.Pos);
            ASSERT_EQ(a.Neighbors.size(), b.Neighbors.size());
            // The neighbour pointers lead into two different maps, so they are compared by Id;
            // their order has to match as well.
            for (size_t k = 0; k < a.Neighbors.size(); ++k) EXPECT_EQ(a.Neighbors[k]->Id, b.Neighbors[k]->Id);
        }
    }
}

TEST(GameMap, LayoutThatDoesNotDescribeAnIslandIsRefused) {
    records::MapLayout good;
    good.cols = 3;
    good.rows = 4;
    good.col = {0, 1};
    good.row = {0, 0};
    good.terrain = {0, 1};
    good.kind = {1, 1};
    good.owner = {1, 2};
    good.troops = {30, 21};
    good.enemies = {2};
    // The untouched layout must be accepted first, otherwise the refusals below could all come
    // from some other fault in it.
    ASSERT_TRUE(GameMap::FromLayout(good, 80));

    // Each change works on a fresh copy, so one case never carries over into the next.
    auto broken = [&](auto change) {
        records::MapLayout l = good;
        change(l);
        return !GameMap::FromLayout(l, 80).has_value();
    };
    EXPECT_TRUE(broken([](auto& l) { l.cols = 0; }));
    EXPECT_TRUE(broken([](auto& l) { l.rows = 100000; }));
    // The per-sector lists must have equal length; here two sectors are left with one garrison.
    EXPECT_TRUE(broken([](auto& l) { l.troops.pop_back(); }));
    // With 3 columns the valid range is 0 to 2, so 3 is the first value outside.
    EXPECT_TRUE(broken([](auto& l) { l.col[1] = 3; }));
    EXPECT_TRUE(broken([](auto& l) { l.row[0] = -1; }));
    // Both sectors now claim cell (0, 0), and a cell can hold one sector at most.
    EXPECT_TRUE(broken([](auto& l) { l.col[1] = 0; }));
    EXPECT_TRUE(broken([](auto& l) { l.owner[0] = 6; }));
    EXPECT_TRUE(broken([](auto& l) { l.terrain[0] = 5; }));
    EXPECT_TRUE(broken([](auto& l) { l.kind[0] = -1; }));
    // 1 is the player's own number, which may not be listed as an enemy.
    EXPECT_TRUE(broken([](auto& l) { l.enemies = {1}; }));
    // Comparisons with NaN are false, so a plain test for troops below zero would let it through.
    EXPECT_TRUE(broken([](auto& l) { l.troops[0] = NAN; }));
}

// On the 3 x 5 grid odd rows are shifted by half a hex, so the width is 3.5 hexes. Rows lie 1.5 x
// 80 = 120 apart, which gives a height of 4 x 120 + 160 = 640.
TEST(GameMap, CellGeometryCentresTheIsland) {
    GameMap map = GameMap::Generate(1, 80, 0);
    float w = 80 * GameMap::Sqrt3;
    EXPECT_FLOAT_EQ(map.HexW, w);
    EXPECT_FLOAT_EQ(map.Size().x, w * 3.5f);
    EXPECT_FLOAT_EQ(map.Size().y, 640);
    // Cell centres span 0 to 2.5 hex widths including the shift, so the first one lies half of
    // that, 1.25, left of the middle.
    EXPECT_NEAR(map.CellPos(0, 0).x, -1.25f * w, 1e-3);
    // Row 0 is at the top with y pointing up: four row steps of 120 run from 240 down to -240.
    EXPECT_FLOAT_EQ(map.CellPos(0, 0).y, 240);
    EXPECT_NEAR(map.CellPos(0, 1).x, -0.75f * w, 1e-3);
    EXPECT_FLOAT_EQ(map.CellPos(0, 1).y, 120);
    EXPECT_FLOAT_EQ(map.CellPos(2, 4).y, -240);
}

TEST(GameMap, DistancesCountNeighbourSteps) {
    GameMap map = GameMap::Generate(4, 80, 0);
    const Sector& home = PlayerCastle(map);
    auto steps = GameMap::Distances(map, home);
    EXPECT_EQ(steps[home.Id], 0);
    for (const Sector* n : home.Neighbors) EXPECT_EQ(steps[n->Id], 1);
    for (const Sector& s : map.Sectors) {
        // Neighbours can differ by one step at most, since the shorter path plus one step reaches
        // the other sector.
        for (const Sector* n : s.Neighbors) EXPECT_LE(std::abs(steps[s.Id] - steps[n->Id]), 1);
    }
}
