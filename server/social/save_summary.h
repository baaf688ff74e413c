#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

namespace server {

// The two figures of a cloud save that decide which copy is ahead.
struct SaveSummary {
    std::int64_t totalPoints = 0;
    std::int64_t level = 0;
};

// Reads `totalPoints` and `level` from the top level of a save's JSON text without building the whole
// document (saves arrive on every sync); nullopt when the text is not one JSON object. A field that is
// absent or not a number counts as 0.
std::optional<SaveSummary> SummarizeSave(std::string_view text);

}  // namespace server
