#pragma once
// Reading and changing what a stored cloud save holds, on the save's own JSON: the Market takes listed
// items and spent points off the stored copy, and inbox claims put theirs on it, so the same points or
// items cannot be used twice before the player's next save arrives.
#include <cstdint>

#include "engine/json.h"
#include "records/market_asset_ids.h"

namespace server {

// The save's numbers are 32-bit on the phone: every sum here stops at the largest one instead of
// wrapping, and a count never goes below 0. Quantities are applied as arithmetic, not copy by copy.
class SaveHoldings {
  public:
    static constexpr std::int64_t Largest = 2'147'483'647;

    explicit SaveHoldings(engine::Json& save) : save_(save) {}

    std::int64_t Points() const;
    // Points stay within 0 and Largest.
    void AddPoints(std::int64_t amount);
    std::int64_t Count(const records::AssetRef& asset) const;
    // Extras go before the copy that carries a bonus; false and no change when fewer are held.
    bool Take(const records::AssetRef& asset, std::int64_t quantity);
    // Fills the Shop's levels first, the rest become extras.
    void Give(const records::AssetRef& asset, std::int64_t quantity);

  private:
    std::int64_t Number(const char* key, std::int64_t fallback = 0) const;
    std::int64_t Entry(const char* key, int index) const;
    void AddToEntry(const char* key, int index, std::int64_t amount);
    void AddToNumber(const char* key, std::int64_t amount, std::int64_t fallback = 0);
    bool HasHero(int index) const;
    void SetHero(int index, bool unlocked);
    // Moves `quantity` between a Shop field with a ceiling and its extras field.
    void TakeLevels(const char* levels, const char* extras, std::int64_t quantity, std::int64_t fallback);
    void GiveLevels(const char* levels, const char* extras, std::int64_t quantity, std::int64_t ceiling,
                    std::int64_t fallback);

    engine::Json& save_;
};

}  // namespace server
