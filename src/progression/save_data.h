#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "engine/json_fwd.h"
#include "engine/key_value_store.h"
#include "progression/items.h"
#include "progression/shop.h"

namespace progression {

// The player's whole persistent progress. One instance lives for the whole process and is shared by
// reference; resets and cloud restores overwrite its fields in place so every holder sees them.
// Field order is the order of the saved JSON text.
class SaveData {
  public:
    static constexpr const char* StorageKey = "brakmoor_save_v1";

    int level = 1;
    int points = 0;
    int totalPoints = 0;
    int coreSectorsHeld = 0;
    int speedLevel = 0;
    int builderSlots = 1;
    int heroMask = 0;
    std::vector<int> heroShards = std::vector<int>(Shop::HeroCount, 0);
    std::vector<int> banners = std::vector<int>(Items::Banners().size(), 0);
    std::vector<int> relics = std::vector<int>(Items::Relics().size(), 0);
    std::vector<int> heroExtra = std::vector<int>(Shop::HeroCount, 0);
    int speedExtra = 0;
    int builderExtra = 0;
    std::string playerName;
    std::string email;
    std::string googleEmail;
    std::string signInMethod;
    bool soundOn = true;
    int lossStreak = 0;
    int sendPercent = 50;
    bool onlineEnabled = false;

    // A new record that saves nowhere (tools and tests that never store it).
    SaveData() = default;
    // A new record that saves into `store`.
    explicit SaveData(engine::KeyValueStore& store) : store_(&store) {}

    // The stored record, sanitised, or a new record; either way bound to `store` for Save().
    static SaveData Load(engine::KeyValueStore& store);
    // The record a stored text gives, as Load reads it (sanitised; a new record for empty or bad text).
    static SaveData FromText(std::string_view text);

    // Writes the record under StorageKey and flushes the store at once; false when the store could not
    // be written (a read-only or full disk), so the progress since the last good save is not kept.
    bool Save();
    // Whether the last Save failed: the player should hear that their progress is not being kept.
    bool StoreFailing() const { return storeFailing_; }
    // Repairs the record in place; returns it so calls chain.
    SaveData& Sanitize();

    // The JSON text Save writes: one key per field, in declaration order.
    std::string ToJsonText() const;
    engine::Json ToJson() const;
    // Every field present in `json` replaces the local one; absent fields keep their values.
    // False (and no change) when the text is not a JSON object.
    bool OverwriteFromJson(std::string_view json);
    // Overwrites every field with a new record's, then sanitises and saves (account deletion).
    void ResetInPlace();
    // The same, but soundOn and sendPercent stay as they are (sign-out, sign-in on a new phone).
    void ResetKeepingPreferences();

    bool HasHero(Hero hero) const;
    void UnlockHero(Hero hero);
    void LockHero(Hero hero);
    bool HasName() const;
    bool IsRegistered() const;
    static bool IsValidEmail(std::string_view text);

    // Adds to both spendable and lifetime points.
    void AddPoints(int p);
    // The summed, uncapped bonus of an effect from unlocked heroes and items held at least once.
    float Bonus(Effect effect) const;

  private:
    void ReadFrom(const engine::Json& object);
    static std::vector<int> Resize(const std::vector<int>& values, size_t n);

    engine::KeyValueStore* store_ = nullptr;
    bool storeFailing_ = false;
};

}  // namespace progression
