#pragma once
// Shared helpers for the records' JSON: every record family includes this.
#include "engine/json.h"
#include "records/json_fwd.h"

namespace records {

// A record's JSON text, or "no record" for text that is not a JSON object.
template <typename Record>
std::optional<Record> FromJsonText(std::string_view text) {
    auto object = engine::ParseObject(text);
    if (!object) return std::nullopt;
    Record record;
    from_json(*object, record);
    return record;
}

template <typename Record>
std::string ToJsonText(const Record& record) {
    Json j;
    to_json(j, record);
    return engine::DumpJson(j);
}

}  // namespace records
