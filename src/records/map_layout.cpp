#include "records/map_layout.h"

namespace records {

Json ShortFloatArray(const std::vector<float>& values) {
    Json array = Json::array();
    for (float v : values) array.push_back(engine::ShortFloat(v));
    return array;
}

void to_json(Json& j, const MapLayout& layout) {
    j = Json::object();
    j["cols"] = layout.cols;
    j["rows"] = layout.rows;
    j["c"] = layout.c;
    j["r"] = layout.r;
    j["te"] = layout.te;
    j["kd"] = layout.kd;
    j["ow"] = layout.ow;
    j["enemies"] = layout.enemies;
    j["tr"] = ShortFloatArray(layout.tr);
}

void from_json(const Json& j, MapLayout& layout) {
    engine::ReadField(j, "cols", layout.cols);
    engine::ReadField(j, "rows", layout.rows);
    engine::ReadField(j, "c", layout.c);
    engine::ReadField(j, "r", layout.r);
    engine::ReadField(j, "te", layout.te);
    engine::ReadField(j, "kd", layout.kd);
    engine::ReadField(j, "ow", layout.ow);
    engine::ReadField(j, "enemies", layout.enemies);
    engine::ReadField(j, "tr", layout.tr);
}

}  // namespace records
