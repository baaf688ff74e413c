#pragma once
#include <vector>

#include "records/json_io.h"

namespace records {

// The island as the host sends it to the other players: one entry per sector, in sector order.
struct MapLayout {
    int cols = 0;
    int rows = 0;
    std::vector<int> c;
    std::vector<int> r;
    std::vector<int> te;
    std::vector<int> kd;
    std::vector<int> ow;
    std::vector<int> enemies;
    std::vector<float> tr;
};

void to_json(Json& j, const MapLayout& layout);
void from_json(const Json& j, MapLayout& layout);

}  // namespace records
