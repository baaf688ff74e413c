#pragma once
// The arithmetic of attempt limits, the same whichever database keeps the counts: per key the moment,
// in microseconds, by which every attempt so far will have come back (a generic cell rate algorithm).
// Each attempt moves it on by the time one takes to come back, and an attempt fits while that moment
// stays within the limit's whole window from now.
#include <algorithm>
#include <cstdint>
#include <optional>

#include "server/storage/storage.h"

namespace server {

constexpr std::int64_t kMicros = 1'000'000;

inline std::int64_t ComeBack(const AttemptLimit& limit) {
    return limit.seconds * kMicros / std::max<std::int64_t>(1, limit.count);
}

// The moment the key's attempts will have come back after one more now, given the stored moment (0
// when none), or nullopt when it does not fit.
inline std::optional<std::int64_t> NextClear(const AttemptLimit& limit, std::int64_t clearAt,
                                             std::int64_t now) {
    const std::int64_t at = now * kMicros, window = ComeBack(limit) * limit.count;
    // A moment further off than the whole window is a clock that was set back, not attempts made.
    const std::int64_t from = clearAt - at > window ? at : std::max(clearAt, at);
    const std::int64_t next = from + ComeBack(limit);
    if (next - at > window) return std::nullopt;
    return next;
}

}  // namespace server
