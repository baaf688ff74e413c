#pragma once
#include <cstdint>

#include "server/storage/social_storage.h"

namespace server {

// The first day of season 1 when the configuration names none: the day this server first started,
// recorded in its database, so every restart and every node sharing the database count the same
// seasons. A database that already holds numbered seasons from before any day was recorded keeps the
// date those numbers were counted from.
std::int64_t RecordedSeasonStart(SocialStorage& storage, std::int64_t now);

// What servers counted seasons from before they recorded a first day of their own: 2026-01-01 UTC.
constexpr std::int64_t EarlierSeasonStart = 1767225600;

}  // namespace server
