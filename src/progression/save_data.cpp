#include "progression/save_data.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "engine/json.h"
#include "engine/log.h"
#include "engine/regex.h"
#include "engine/rounding.h"
#include "engine/text.h"
#include "engine/utf8.h"

namespace progression {

namespace {

// The one list of saved fields, in the order of the JSON text.
template <typename Record, typename Visit>
void VisitFields(Record& s, Visit visit) {
    // These keys are the stored format: after a rename, the value in an existing save is no longer
    // found and the field keeps its default. Record is const when writing and non-const when
    // reading.
    visit("level", s.level);
    visit("points", s.points);
    visit("totalPoints", s.totalPoints);
    visit("coreSectorsHeld", s.coreSectorsHeld);
    visit("speedLevel", s.speedLevel);
    visit("builderSlots", s.builderSlots);
    visit("heroMask", s.heroMask);
    visit("heroShards", s.heroShards);
    visit("banners", s.banners);
    visit("relics", s.relics);
    visit("heroExtra", s.heroExtra);
    visit("speedExtra", s.speedExtra);
    visit("builderExtra", s.builderExtra);
    visit("playerName", s.playerName);
    visit("email", s.email);
    visit("googleEmail", s.googleEmail);
    visit("signInMethod", s.signInMethod);
    visit("soundOn", s.soundOn);
    visit("lossStreak", s.lossStreak);
    visit("sendPercent", s.sendPercent);
    visit("onlineEnabled", s.onlineEnabled);
}

// A JSON number as a 32-bit int; false for anything else, including numbers outside the range, whose
// conversion would be undefined (a damaged or edited save must not get that far).
bool ToInt(const engine::Json& value, int& out) {
    constexpr auto lowest = std::numeric_limits<int>::min();
    constexpr auto highest = std::numeric_limits<int>::max();
    // Unsigned is tested first because is_number_integer is also true for unsigned numbers, and
    // one above the int64 range would turn negative there.
    if (value.is_number_unsigned()) {
        auto number = value.get<std::uint64_t>();
        if (number > static_cast<std::uint64_t>(highest)) return false;
        out = static_cast<int>(number);
        return true;
    }
    if (value.is_number_integer()) {
        auto number = value.get<std::int64_t>();
        if (number < lowest || number > highest) return false;
        out = static_cast<int>(number);
        return true;
    }
    if (value.is_number_float()) {
        double number = value.get<double>();
        // The bounds are one wider than int because the cast drops the fraction: 2147483646.9
        // becomes 2147483646, and 2147483647.9 still fits as 2147483647. Written as a negated
        // test, it also refuses NaN.
        if (!(number > lowest - 1.0 && number < highest + 1.0)) return false;
        out = static_cast<int>(number);
        return true;
    }
    return false;
}

// Each reader leaves the field as it is when the key is absent or holds a value of another kind.
void ReadValue(const engine::Json& object, const char* key, bool& field) {
    engine::ReadField(object, key, field);
}

void ReadValue(const engine::Json& object, const char* key, int& field) {
    auto it = object.find(key);
    if (it != object.end()) ToInt(*it, field);
}

// A null text or list stands for an empty one, not for "keep the old value".
void ReadValue(const engine::Json& object, const char* key, std::string& field) {
    auto it = object.find(key);
    if (it == object.end()) return;
    if (it->is_null()) field.clear();
    if (it->is_string()) field = it->get<std::string>();
}

void ReadValue(const engine::Json& object, const char* key, std::vector<int>& field) {
    auto it = object.find(key);
    if (it == object.end()) return;
    if (it->is_null()) field.clear();
    if (!it->is_array()) return;
    // Filled aside so that one bad element, as in [1, "x", 3], leaves the old list whole.
    std::vector<int> values(it->size());
    for (size_t i = 0; i < values.size(); ++i) {
        if (!ToInt((*it)[i], values[i])) return;
    }
    field = std::move(values);
}

void AddHeldItems(const std::vector<ItemDef>& catalogue, const std::vector<int>& counts, Effect effect,
                  float& sum) {
    size_t n = std::min(catalogue.size(), counts.size());
    for (size_t i = 0; i < n; ++i) {
        // A count of 3 adds the amount once, the same as a count of 1; copies do not stack.
        if (counts[i] > 0 && catalogue[i].Effect == effect) sum += catalogue[i].Amount;
    }
}

unsigned HeroBit(Hero hero) {
    return 1u << static_cast<unsigned>(hero);
}

// Points stop at the largest whole number a save holds, as the server's copy does: past it a plain
// sum would turn negative, and the save would look older than a cloud copy it is ahead of.
int SaturatedSum(int a, int b) {
    return static_cast<int>(std::clamp<std::int64_t>(std::int64_t{a} + b, 0, std::numeric_limits<int>::max()));
}

}  // namespace

SaveData SaveData::Load(engine::KeyValueStore& store) {
    SaveData save = FromText(store.GetString(StorageKey));
    // Save returns at once while store_ is null, and no other method here sets it, so a record
    // meant to be stored has to come through Load.
    save.store_ = &store;
    return save;
}

SaveData SaveData::FromText(std::string_view text) {
    if (text.empty()) return SaveData();
    try {
        engine::Json object = engine::Json::parse(text.begin(), text.end());
        if (!object.is_object()) return SaveData();
        SaveData save;
        save.ReadFrom(object);
        return save.Sanitize();
    } catch (const std::exception& e) {
        // The unreadable text stays in the store until the next Save replaces it.
        engine::Log::Warn(std::string("Save load failed: ") + e.what());
        return SaveData();
    }
}

bool SaveData::Save() {
    if (!store_) return true;
    store_->SetString(StorageKey, ToJsonText());
    storeFailing_ = !store_->Flush();
    return !storeFailing_;
}

SaveData& SaveData::Sanitize() {
    level = std::max(1, level);
    lossStreak = std::clamp(lossStreak, 0, 4);
    speedLevel = std::clamp(speedLevel, 0, Shop::MaxSpeedLevel);
    builderSlots = std::clamp(builderSlots, 1, Shop::MaxBuilderSlots);
    // Snaps to 25, 50, 75 or 100: 60 / 25 = 2.4 rounds to 2 and gives 50, while 0 is lifted to 25.
    sendPercent = std::clamp(engine::RoundToInt(sendPercent / 25.0f), 1, 4) * 25;
    // Texts cannot be null here: a null in the JSON already reads as the empty text.
    heroShards = Resize(heroShards, Shop::HeroCount);
    banners = Resize(banners, Items::Banners().size());
    relics = Resize(relics, Items::Relics().size());
    heroExtra = Resize(heroExtra, Shop::HeroCount);
    speedExtra = std::max(0, speedExtra);
    builderExtra = std::max(0, builderExtra);
    return *this;
}

// Cuts or pads with zeros to n and lifts negatives to 0: {3, -1} with n = 4 gives {3, 0, 0, 0}.
// Code that indexes these lists by catalogue position depends on the length.
std::vector<int> SaveData::Resize(const std::vector<int>& values, size_t n) {
    std::vector<int> resized(n, 0);
    for (size_t i = 0; i < std::min(n, values.size()); ++i) resized[i] = std::max(0, values[i]);
    return resized;
}

engine::Json SaveData::ToJson() const {
    engine::Json object = engine::Json::object();
    VisitFields(*this, [&](const char* key, const auto& field) { object[key] = field; });
    return object;
}

std::string SaveData::ToJsonText() const {
    return engine::DumpJson(ToJson());
}

void SaveData::ReadFrom(const engine::Json& object) {
    VisitFields(*this, [&](const char* key, auto& field) { ReadValue(object, key, field); });
}

// Parses before touching the record, so text that is refused changes nothing. Keys absent from the
// JSON keep their present values, and the result is not saved here.
bool SaveData::OverwriteFromJson(std::string_view json) {
    auto object = engine::ParseObject(json);
    if (!object) return false;
    ReadFrom(*object);
    Sanitize();
    return true;
}

void SaveData::ResetInPlace() {
    // Going through JSON overwrites the listed fields and leaves store_ alone; assigning a fresh
    // record would replace store_ as well, and the Save below needs it.
    OverwriteFromJson(SaveData().ToJsonText());
    Save();
}

void SaveData::ResetKeepingPreferences() {
    bool keptSound = soundOn;
    int keptSendPercent = sendPercent;
    OverwriteFromJson(SaveData().ToJsonText());
    // Put back before Save so that a single write holds the final state.
    soundOn = keptSound;
    sendPercent = keptSendPercent;
    Save();
}

bool SaveData::HasHero(Hero hero) const {
    return (static_cast<unsigned>(heroMask) & HeroBit(hero)) != 0;
}

void SaveData::UnlockHero(Hero hero) {
    // Setting a bit twice changes nothing, so further copies have to be counted elsewhere, as
    // MarketAssets::Add does in heroExtra.
    heroMask = static_cast<int>(static_cast<unsigned>(heroMask) | HeroBit(hero));
}

void SaveData::LockHero(Hero hero) {
    heroMask = static_cast<int>(static_cast<unsigned>(heroMask) & ~HeroBit(hero));
}

bool SaveData::HasName() const {
    return !engine::Trim(playerName).empty();
}

bool SaveData::IsRegistered() const {
    return HasName() && IsValidEmail(email);
}

bool SaveData::IsValidEmail(std::string_view text) {
    // Wants exactly one @, no white space, and after the @ a dot with at least two characters
    // behind it: a domain of "b.co" passes, "b.c" does not.
    static const std::regex pattern("^[^@\\s]+@[^@\\s]+\\.[^@\\s]{2,}$");
    if (text.empty() || engine::CodePointCount(text) > 254) return false;
    return std::regex_match(text.begin(), text.end(), pattern);
}

void SaveData::AddPoints(int p) {
    points = SaturatedSum(points, p);
    totalPoints = SaturatedSum(totalPoints, p);
}

// Heroes count by their unlock bit, so heroExtra adds nothing. Holding banner_3 and relic_6 gives
// Attack 0.08 + 0.1 = 0.18, plus the amounts of unlocked heroes with that effect.
float SaveData::Bonus(Effect effect) const {
    float sum = 0;
    for (const auto& hero : Shop::Heroes()) {
        if (hero.Effect == effect && HasHero(hero.Hero)) sum += hero.Amount;
    }
    AddHeldItems(Items::Banners(), banners, effect, sum);
    AddHeldItems(Items::Relics(), relics, effect, sum);
    return sum;
}

}  // namespace progression
