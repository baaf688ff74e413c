#pragma once
#include <vector>

#include "records/json_fwd.h"

namespace records {

// The island as the host sends it to the other players: one entry per sector, in sector order.
// The wire keys are the short ones the other devices read ("c", "r", "te", "kd", "ow", "tr").
struct MapLayout {
    int cols = 0;
    int rows = 0;
    std::vector<int> col;       // "c"
    std::vector<int> row;       // "r"
    std::vector<int> terrain;   // "te", Terrain values
    std::vector<int> kind;      // "kd", SectorKind values
    std::vector<int> owner;     // "ow", Owner values
    std::vector<int> enemies;   // the enemy factions as Owner values, in order
    std::vector<float> troops;  // "tr"
};

void to_json(Json& j, const MapLayout& layout);
void from_json(const Json& j, MapLayout& layout);

}  // namespace records
