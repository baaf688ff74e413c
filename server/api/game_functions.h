#pragma once
#include <cstdint>

#include "engine/clock.h"
#include "server/core/function_registry.h"
#include "server/core/presence.h"
#include "server/social/seasons.h"
#include "server/storage/storage.h"

namespace server {

// Bytes kept of each device fact of a profile.
inline constexpr size_t ProfileFieldLimit = 256;

struct GameLimits {
    std::int64_t saveLimit = 256 * 1024;
    int coreSectorLimit = 50;
};

// The account, profile and progress functions: season_info, register_profile, google_email,
// email_profile, load_progress, save_progress, submit_run, delete_account.
void AddGameFunctions(FunctionRegistry& registry, Storage& storage, Presence& presence,
                      const SeasonCalendar& seasons, GameLimits limits, const engine::Clock& clock);

}  // namespace server
