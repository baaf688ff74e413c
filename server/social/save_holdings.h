#pragma once
// Reading and changing what a stored cloud save holds, on the save's own JSON: the Market takes listed
// items and spent points off the stored copy, and inbox claims put theirs on it, so the same points or
// items cannot be used twice before the player's next save arrives.
#include <cstdint>

#include "engine/json.h"
#include "records/market_asset_ids.h"

namespace server {

class SaveHoldings {
  public:
    explicit SaveHoldings(engine::Json& save) : save_(save) {}

    std::int64_t Points() const;
    void AddPoints(std::int64_t amount);
    int Count(const records::AssetRef& asset) const;
    // Extras go before the copy that carries a bonus; false and no change when fewer are held.
    bool Take(const records::AssetRef& asset, int quantity);
    void Give(const records::AssetRef& asset, int quantity);

  private:
    int Number(const char* key, int fallback = 0) const;
    int Entry(const char* key, int index) const;
    void AddToEntry(const char* key, int index, int amount);
    void AddToNumber(const char* key, int amount);
    bool HasHero(int index) const;
    void SetHero(int index, bool unlocked);
    void TakeOne(const records::AssetRef& asset);
    void GiveOne(const records::AssetRef& asset);

    engine::Json& save_;
};

}  // namespace server
