#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "engine/clock.h"
#include "engine/key_value_store.h"

namespace progression {

// The free Rally Call allowance used when no advert is ready: a daily limit per local calendar date
// and a cooldown between uses, kept in the settings store apart from the save (and the cloud save).
class RallyService {
  public:
    static constexpr int DailyLimit = 10;
    static constexpr int CooldownSeconds = 180;

    explicit RallyService(engine::KeyValueStore& store, const engine::Clock& clock = engine::DefaultClock());

    int UsedToday() const;
    int LeftToday() const;
    std::int64_t SecondsToWait() const;
    // Why a free use is not allowed now, or nullopt when it is.
    std::optional<std::string> WhyNot() const;
    // Records one free use when allowed; false and no change otherwise.
    bool TryUse();

    // "2:05"
    static std::string Clock(std::int64_t seconds);

  private:
    std::string Today() const;
    std::int64_t NowUnix() const;

    engine::KeyValueStore& store_;
    const engine::Clock& clock_;
};

}  // namespace progression
