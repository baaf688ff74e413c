#pragma once
#include <cstdint>

#include "engine/json.h"

namespace server {

// The two figures of a cloud save that decide which copy is ahead.
struct SaveSummary {
    std::int64_t totalPoints = 0;
    std::int64_t level = 0;
};

// `totalPoints` and `level` from the top level of a parsed save. A field that is absent or not a number
// counts as 0; a fraction counts as its whole part, one too large for 64 bits as 0.
SaveSummary SummarizeSave(const engine::Json& save);

}  // namespace server
