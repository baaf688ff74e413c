// The island generation rules seen through single attempts, the castle helper and many islands.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <optional>
#include <string>

#include "battle/game_map.h"
#include "battle/rules.h"
#include "records/json_io.h"
#include "records/map_layout.h"

namespace battle {

// Forwards to GameMap's single-attempt generator and castle helper under their own names, so tests
// reach them without the retries and later steps of a whole Generate call. The 80 is the same size
// the Generate calls in these tests pass, so callers choose the grid, the attempt and the variant.
struct GameMapTestPeer {
    static std::optional<GameMap> TryGenerate(int level, int attempt, int cols, int rows, bool allLand,
                                              int variant) {
        return GameMap::TryGenerate(level, attempt, 80, cols, rows, allLand, variant);
    }
    static void MakeHq(Sector& sector, Owner owner, float troops) { GameMap::MakeHq(sector, owner, troops); }
};

}  // namespace battle

using namespace battle;

namespace {

// One text line per row, "#" for land and "." for sea, odd rows indented by one.
std::string Shape(const GameMap& map) {
    // At gives null for a sea cell, so the pointer itself decides between the two signs. The
    // result can be compared as a whole with a drawing, and a mismatch prints as two readable
    // maps.
    std::string text;
    for (int r = 0; r < map.Rows; ++r) {
        if (r & 1) text += " ";
        for (int c = 0; c < map.Cols; ++c) text += map.At(c, r) ? "#" : ".";
        text += "\n";
    }
    return text;
}

int CountKind(const GameMap& map, SectorKind kind) {
    return static_cast<int>(std::count_if(map.Sectors.begin(), map.Sectors.end(),
                                          [&](const Sector& s) { return s.Kind == kind; }));
}

// The map must hold a castle of the player, because the search result is dereferenced directly.
// The reference points into map.Sectors, so the map has to outlive it.
const Sector& PlayerCastle(const GameMap& map) {
    return *std::find_if(map.Sectors.begin(), map.Sectors.end(), [](const Sector& s) {
        return s.Owner == Owner::Player && s.Kind == SectorKind::HQ;
    });
}

// True when at least one direct neighbour has either kind. The sector's own kind plays no part,
// and a sector without neighbours gives false.
bool TouchesKind(const Sector& s, SectorKind a, SectorKind b) {
    return std::any_of(s.Neighbors.begin(), s.Neighbors.end(),
                       [&](const Sector* n) { return n->Kind == a || n->Kind == b; });
}

}  // namespace

TEST(GameMapAttempt, SmallIslandsAreRefusedBelowTwoThirdsOfTheGrid) {
    // Level 1 builds 3 x 5: an attempt needs at least 11 land cells (0.68 x 15 = 10.2).
    int refused = 0;
    // 40 variants with 30 attempts each make 1200 single tries, enough to meet both outcomes.
    for (int variant = 0; variant < 40; ++variant) {
        for (int attempt = 0; attempt < 30; ++attempt) {
            auto map = GameMapTestPeer::TryGenerate(1, attempt, 3, 5, false, variant);
            // An empty optional is how an attempt reports that it was refused, so there is no
            // island to measure.
            if (!map) {
                ++refused;
                continue;
            }
            EXPECT_GE(map->Sectors.size(), 11u) << "variant " << variant << " attempt " << attempt;
        }
    }
    // Without this check the test would also pass if the land limit never came into play.
    EXPECT_GT(refused, 0) << "some noise fields leave too little land";
}

TEST(GameMapAttempt, AllLandIsTrimmedFromTheLooseCornersInwards) {
    // 54 cells down to 40: the cells with the fewest land neighbours, far from the centre, go first.
    const std::string trimmed =
        "..##..\n"
        " .####.\n"
        ".#####\n"
        " ######\n"
        "######\n"
        " ######\n"
        ".#####\n"
        " .####.\n"
        "..##..\n";
    // The variant must not matter here: with every cell land, the shape follows from the trimming
    // alone, so 30 variants have to give one drawing.
    for (int variant = 0; variant < 30; ++variant) {
        auto map = GameMapTestPeer::TryGenerate(8, 999, 6, 9, true, variant);
        // The lines below dereference the optional, so a refused attempt has to stop the test
        // here.
        ASSERT_TRUE(map);
        EXPECT_EQ(map->Sectors.size(), 40u);
        EXPECT_EQ(map->WaterCells.size(), 14u);
        EXPECT_EQ(Shape(*map), trimmed) << "variant " << variant;
    }
    // 3 x 5 = 15 cells need no trimming, so all of them stay land.
    auto small = GameMapTestPeer::TryGenerate(1, 999, 3, 5, true, 0);
    ASSERT_TRUE(small);
    EXPECT_EQ(small->Sectors.size(), 15u) << "an all-land grid within the limit keeps every cell";
}

TEST(GameMapAttempt, CastlesNeverStandInForestsOrOnHills) {
    // Each pair is the terrain before and after: forest and hills turn into grass, the other three
    // stay as they are.
    const std::pair<Terrain, Terrain> table[] = {{Terrain::Forest, Terrain::Grass},
                                                 {Terrain::Hills, Terrain::Grass},
                                                 {Terrain::Meadow, Terrain::Meadow},
                                                 {Terrain::Sand, Terrain::Sand},
                                                 {Terrain::Grass, Terrain::Grass}};
    for (auto [before, after] : table) {
        Sector s;
        s.Terrain = before;
        // A garrison other than zero shows that MakeHq replaces the troops: adding would give 3 +
        // 27 = 30 instead of 27.
        s.Troops = 3;
        GameMapTestPeer::MakeHq(s, Owner::Orange, 27);
        EXPECT_EQ(s.Terrain, after) << static_cast<int>(before);
        EXPECT_EQ(s.Kind, SectorKind::HQ);
        EXPECT_EQ(s.Owner, Owner::Orange);
        EXPECT_FLOAT_EQ(s.Troops, 27);
    }
}

TEST(GameMapLevels, EachLevelAddsItsSidesCoresGrabsAndLair) {
    for (int level = 1; level <= 12; ++level) {
        float d = Rules::DifficultyFor(level);
        // Each comparison adds 0 or 1, so levels 1 and 2 want one Core, levels 3 to 5 two, and
        // levels 6 and up three.
        int wantedCores = 1 + (level >= 3) + (level >= 6);
        int grabbed = 0, lairs = 0;
        for (int variant = 0; variant < 40; ++variant) {
            SCOPED_TRACE(testing::Message() << "level " << level << " variant " << variant);
            GameMap map = GameMap::Generate(level, 80, variant);
            // A grid that needs no trimming keeps at least 68% of its cells. (Trimming may cut an
            // island in two and keep the larger part: level 9, variant 9 has 24 sectors.)
            int cells = map.Cols * map.Rows;
            if (cells <= GameMap::MaxSectors) {
                // The bound is rounded up to whole cells: for a 4 x 7 grid 0.68 x 28 = 19.04, so
                // at least 20 sectors.
                EXPECT_GE(static_cast<int>(map.Sectors.size()), static_cast<int>(std::ceil(0.68 * cells)));
            }
            // The steps are counted from the player's castle and indexed by sector Id; the lair
            // check further down reads them.
            auto steps = GameMap::Distances(map, PlayerCastle(map));

            for (const Sector& s : map.Sectors) {
                // Neutral land, the player and the Warlord are not among the enemy factions, so
                // this picks out the sides that own castles against the player.
                bool enemy = std::find(map.EnemyFactions.begin(), map.EnemyFactions.end(), s.Owner) !=
                             map.EnemyFactions.end();
                if (s.Kind == SectorKind::HQ) {
                    // The player's 30 is the same at each level while enemy castles grow with
                    // difficulty: at d = 4.5 they hold 3 x 4.5 + 18 = 31.5, as on the pinned level
                    // 5 island.
                    EXPECT_FLOAT_EQ(s.Troops, s.Owner == Owner::Player ? 30 : 3 * d + 18);
                }
                if (s.Kind == SectorKind::Core) {
                    EXPECT_EQ(s.Owner, Owner::Neutral);
                    EXPECT_FLOAT_EQ(s.Troops, 3 * d + 22);
                }
                if (s.Kind == SectorKind::Normal && enemy) {
                    // Taken from the neutral ring around that side's new castle, from level 3 on.
                    ++grabbed;
                    EXPECT_GE(level, 3);
                    EXPECT_FLOAT_EQ(s.Troops, d + 6);
                    // The castle next door must belong to the same side; touching another side's
                    // castle is not enough.
                    EXPECT_TRUE(std::any_of(s.Neighbors.begin(), s.Neighbors.end(), [&](const Sector* n) {
                        return n->Kind == SectorKind::HQ && n->Owner == s.Owner;
                    }));
                }
                if (s.Kind == SectorKind::Normal && s.Owner == Owner::Neutral) {
                    // Hills raise the whole range by 4. At d = 4.5 flat land starts at 6.75 + 4 =
                    // 10.75 and may reach 17.75, hills run from 14.75 to 21.75.
                    float low = 1.5f * d + 4 + (s.Terrain == Terrain::Hills ? 4 : 0);
                    EXPECT_GE(s.Troops, low);
                    EXPECT_LE(s.Troops, low + 7);
                    // The random part on top of the base is a whole number from 0 to 7, compared
                    // with a float tolerance because the subtraction can leave a rounding error.
                    EXPECT_FLOAT_EQ(s.Troops - low, std::round(s.Troops - low));
                }
            }

            // Fewer Cores than wanted only when no neutral sector was left clear of castles and Cores.
            if (CountKind(map, SectorKind::Core) < wantedCores) {
                for (const Sector& s : map.Sectors) {
                    // A lair is examined like neutral land although the Warlord owns it. Grabbed
                    // sectors can be passed over, since the check above already proved that they
                    // touch a castle.
                    if (s.Owner != Owner::Neutral && s.Kind != SectorKind::BossLair) continue;
                    if (s.Kind == SectorKind::Core || s.Kind == SectorKind::HQ) continue;
                    EXPECT_TRUE(TouchesKind(s, SectorKind::HQ, SectorKind::Core)) << "sector " << s.Id;
                }
            }

            // No lair from level 2 on only when no neutral sector lies more than 2 steps away.
            int lair = CountKind(map, SectorKind::BossLair);
            lairs += lair;
            if (level >= 2 && lair == 0) {
                for (const Sector& s : map.Sectors) {
                    if (s.Owner == Owner::Neutral && s.Kind == SectorKind::Normal) {
                        // A lair needs a distance of more than 2, so a neutral sector at 3 steps
                        // on an island without a lair would mean that a possible place was missed.
                        EXPECT_LE(steps[s.Id], 2);
                    }
                }
            }
        }
        if (level >= 3) {
            // Summed over the 40 variants, because a single island may offer a castle nothing to
            // take.
            EXPECT_GT(grabbed, 0) << "level " << level << ": castles take their neighbours";
        }
        if (level >= 2) {
            // More than 30 lairs over 40 variants leaves room for the few islands where no sector
            // is far enough away.
            EXPECT_GT(lairs, 30) << "level " << level << ": the Warlord is nearly always there";
        }
    }
}

// Variant 0 is held to exact counts here, where the test over many variants lets Cores and lairs
// fall short on cramped islands.
TEST(GameMapLevels, CampaignIslandsOfTheFirstLevels) {
    const struct {
        int level, enemies, cores;
        bool lair;
    } table[] = {{1, 1, 1, false}, {2, 2, 1, true}, {3, 2, 2, true}, {5, 3, 2, true}, {6, 3, 3, true}};
    for (const auto& row : table) {
        SCOPED_TRACE(row.level);
        GameMap map = GameMap::Generate(row.level, 80, 0);
        EXPECT_EQ(map.EnemyFactions.size(), static_cast<size_t>(row.enemies));
        EXPECT_EQ(CountKind(map, SectorKind::Core), row.cores);
        EXPECT_EQ(CountKind(map, SectorKind::BossLair), row.lair ? 1 : 0);
    }
}

TEST(GameMapLevels, IslandsArePinnedAcrossMachinesAndCompilers) {
    // The seeded generator, the gradient noise and the order of draws fix these islands everywhere: a
    // change here changes every campaign level and breaks online matches between versions.
    const std::pair<std::pair<int, int>, std::string> table[] = {
        {{1, 0},
         R"({"cols":3,"rows":5,"c":[0,1,2,0,1,2,0,1,2,0,1,2,0,1,2],"r":[0,0,0,1,1,1,2,2,2,3,3,3,4,4,4],)"
         R"("te":[0,2,0,0,0,1,2,1,3,0,0,2,1,1,0],"kd":[0,0,1,0,0,0,0,2,0,0,0,0,0,1,0],)"
         R"("ow":[0,0,2,0,0,0,0,0,0,0,0,0,0,1,0],"enemies":[2],)"
         R"("tr":[11.5,8.5,21.0,9.5,8.5,6.5,11.5,25.0,15.5,5.5,11.5,11.5,8.5,30.0,7.5]})"},
        {{5, 12345},
         R"({"cols":5,"rows":8,"c":[0,2,3,4,0,1,2,3,4,0,1,2,3,4,0,1,2,3,0,1,2,3,4,0,1,3,4,0,2,3,4,0,2,3,4],)"
         R"("r":[0,0,0,0,1,1,1,1,1,2,2,2,2,2,3,3,3,3,4,4,4,4,4,5,5,5,5,6,6,6,6,7,7,7,7],)"
         R"("te":[1,0,4,0,2,4,0,1,0,0,0,2,3,2,0,1,0,3,2,2,0,1,0,0,0,1,1,4,0,0,2,1,1,1,1],)"
         R"("kd":[1,0,0,0,0,0,0,0,1,3,0,2,0,0,0,0,0,0,0,0,2,0,0,0,0,0,0,1,0,0,0,0,0,1,0],)"
         R"("ow":[2,0,0,0,0,0,0,0,3,5,0,0,0,3,0,0,0,0,0,0,0,0,0,0,0,0,0,4,0,0,0,4,0,1,0],"enemies":[2,3,4],)"
         R"("tr":[31.5,12.75,10.75,16.75,16.75,16.75,13.75,12.75,31.5,117.5,11.75,35.5,18.75,10.5,17.75,11.75,)"
         R"(15.75,14.75,15.75,17.75,35.5,12.75,14.75,17.75,17.75,11.75,10.75,31.5,11.75,14.75,15.75,10.5,)"
         R"(16.75,30.0,11.75]})"},
    };
    for (const auto& [key, layout] : table) {
        // Comparing the text also pins the order of the sectors, row by row with columns rising.
        // The level 5 island lists 35 of its 40 cells, and the first gap is column 1 of row 0.
        EXPECT_EQ(records::ToJsonText(GameMap::Generate(key.first, 80, key.second).ToLayout()), layout)
            << "level " << key.first << " variant " << key.second;
    }
}
