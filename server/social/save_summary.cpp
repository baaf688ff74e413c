/*
 * Reads two top-level figures from a parsed save, turning each JSON number type into a signed
 * 64-bit value.
 */
#include "server/social/save_summary.h"

namespace server {
namespace {

std::int64_t Figure(const engine::Json& save, const char* key) {
    auto it = save.find(key);
    if (it == save.end()) return 0;
    if (it->is_number_unsigned()) return static_cast<std::int64_t>(it->get<std::uint64_t>());
    if (it->is_number_integer()) return it->get<std::int64_t>();
    if (it->is_number_float()) {
        // Converting 1e300 to a whole number is undefined.
        double value = it->get<double>();
        // The upper bound is excluded because 2^63 is itself a double, yet one more than the
        // largest signed 64-bit number.
        return value >= -0x1p63 && value < 0x1p63 ? static_cast<std::int64_t>(value) : 0;
    }
    return 0;
}

}  // namespace

SaveSummary SummarizeSave(const engine::Json& save) {
    return {Figure(save, "totalPoints"), Figure(save, "level")};
}

}  // namespace server
