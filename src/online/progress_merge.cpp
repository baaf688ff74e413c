/*
 * Brings a device's save and the account's cloud save to one, using the copy both last agreed on
 * as the base. Decide picks the course from which copies exist and whether one save covers the
 * other, and Settle carries it out through Merge. CloudWithGains is a narrower variant built on
 * the same Merge. Nothing here keeps state: each function works on the saves it is given and
 * returns its result.
 */
#include "online/progress_merge.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#include "progression/market_assets.h"
#include "progression/shop.h"

namespace online {

using progression::MarketAssets;
using progression::SaveData;
using progression::Shop;

namespace {

int Clamped(std::int64_t value) {
    return static_cast<int>(std::clamp<std::int64_t>(value, 0, INT_MAX));
}

// What the cloud holds, moved by what the device changed since the agreed copy.
int ThreeWay(int device, int agreed, int cloud) {
    // Widened to 64 bits so the sum cannot overflow before clamping. Device 120, agreed 100, cloud
    // 150 gives 170; device 20, agreed 100, cloud 50 gives -30, which becomes 0.
    return Clamped(std::int64_t{cloud} + device - agreed);
}

int Entry(const std::vector<int>& list, size_t i) {
    return i < list.size() ? list[i] : 0;
}

void MergeList(std::vector<int> SaveData::*list, const SaveData& device, const SaveData& agreed, SaveData& out) {
    for (size_t i = 0; i < (out.*list).size(); ++i)
        (out.*list)[i] = ThreeWay(Entry(device.*list, i), Entry(agreed.*list, i), Entry(out.*list, i));
}

// The save's Shop fields and extras that hold `count` copies of an asset, filling the Shop's levels first.
void SetCount(SaveData& save, const std::string& id, int count) {
    if (id == "speed") {
        save.speedLevel = std::min(count, Shop::MaxSpeedLevel);
        save.speedExtra = count - save.speedLevel;
    } else if (id == "builder") {
        // One slot is there without any copy, so count 0 gives builderSlots 1; only copies beyond
        // the maximum go to builderExtra.
        const int slots = std::min(count, Shop::MaxBuilderSlots - 1);
        save.builderSlots = 1 + slots;
        save.builderExtra = count - slots;
    }
}

}  // namespace

bool ProgressMerge::Ahead(const SaveData& a, const SaveData& b) {
    return a.totalPoints > b.totalPoints || (a.totalPoints == b.totalPoints && a.level > b.level);
}

bool ProgressMerge::HasProgress(const SaveData& save) {
    if (save.totalPoints > 0 || save.points > 0 || save.level > 1 || save.coreSectorsHeld > 0) return true;
    return std::any_of(MarketAssets::All().begin(), MarketAssets::All().end(),
                       [&save](const std::string& id) { return MarketAssets::Count(save, id) > 0; });
}

// Two saves can each fail to cover the other, one with more points and one with a higher level;
// equal saves cover each other.
bool ProgressMerge::Covers(const SaveData& a, const SaveData& b) {
    if (a.totalPoints < b.totalPoints || a.points < b.points || a.level < b.level ||
        a.coreSectorsHeld < b.coreSectorsHeld)
        return false;
    return std::all_of(MarketAssets::All().begin(), MarketAssets::All().end(), [&a, &b](const std::string& id) {
        return MarketAssets::Count(a, id) >= MarketAssets::Count(b, id);
    });
}

ProgressChoice ProgressMerge::Decide(const SaveData& device, const SaveData* agreed, const SaveData* cloud) {
    if (!cloud) return ProgressChoice::Device;
    // With an agreed copy each side's changes can be told apart, so the player need not be asked.
    if (agreed) return ProgressChoice::Merged;
    // The cloud is tested first, so equal saves settle on the cloud.
    if (!HasProgress(device) || Covers(*cloud, device)) return ProgressChoice::Cloud;
    if (Covers(device, *cloud)) return ProgressChoice::Device;
    return ProgressChoice::Ask;
}

SaveData ProgressMerge::Merge(const SaveData& device, const SaveData& agreed, const SaveData& cloud) {
    SaveData out = cloud;
    out.points = ThreeWay(device.points, agreed.points, cloud.points);
    // Only growth counts here: device 90 against agreed 100 adds 0, while 130 adds 30.
    out.totalPoints = Clamped(std::int64_t{cloud.totalPoints} + std::max(0, device.totalPoints - agreed.totalPoints));
    // Levels are not added up: two devices playing on from level 3 both played level 4.
    out.level = device.level > agreed.level ? std::max(cloud.level, device.level) : cloud.level;
    out.coreSectorsHeld = ThreeWay(device.coreSectorsHeld, agreed.coreSectorsHeld, cloud.coreSectorsHeld);
    MergeList(&SaveData::heroShards, device, agreed, out);
    MergeList(&SaveData::banners, device, agreed, out);
    MergeList(&SaveData::relics, device, agreed, out);
    for (int hero = 0; hero < Shop::HeroCount; ++hero) {
        const std::string id = "hero_" + std::to_string(hero);
        const int count = ThreeWay(MarketAssets::Count(device, id), MarketAssets::Count(agreed, id),
                                   MarketAssets::Count(cloud, id));
        // The first copy is the unlock and the rest are extras: a count of 3 unlocks the hero and
        // leaves heroExtra at 2.
        if (count > 0)
            out.UnlockHero(static_cast<progression::Hero>(hero));
        else
            out.LockHero(static_cast<progression::Hero>(hero));
        out.heroExtra[hero] = std::max(0, count - 1);
    }
    for (const std::string id : {"speed", "builder"})
        SetCount(out, id,
                 ThreeWay(MarketAssets::Count(device, id), MarketAssets::Count(agreed, id),
                          MarketAssets::Count(cloud, id)));

    out.lossStreak = device.lossStreak;
    // A name the account's copy carries is the account's (set on whichever device); none keeps ours.
    for (std::string SaveData::*field : {&SaveData::playerName, &SaveData::email, &SaveData::googleEmail})
        if ((cloud.*field).empty()) out.*field = device.*field;
    out.signInMethod = device.signInMethod;
    out.soundOn = device.soundOn;
    out.sendPercent = device.sendPercent;
    out.onlineEnabled = device.onlineEnabled;
    return out;
}

SaveData ProgressMerge::Settle(ProgressChoice choice, const SaveData& device, const SaveData* agreed,
                               const SaveData& cloud) {
    switch (choice) {
        case ProgressChoice::Device:
            // With the cloud as its own base, cloud + device - cloud leaves the device's counts,
            // even lower ones; totalPoints and level keep the higher of the two.
            return Merge(device, cloud, cloud);
        case ProgressChoice::Merged:
            if (agreed) return Merge(device, *agreed, cloud);
            break;
        case ProgressChoice::Cloud:
        case ProgressChoice::Ask:
            break;
    }
    // The device as its own base has no changes to add, so the cloud's progress stands, with this
    // device's settings. Ask lands here too, as does Merged without an agreed copy.
    return Merge(device, device, cloud);
}

SaveData ProgressMerge::CloudWithGains(const SaveData& device, const SaveData& agreed, const SaveData& cloud) {
    SaveData out = Merge(device, device, cloud);
    const std::int64_t gain = std::max(0, device.totalPoints - agreed.totalPoints);
    // The gain in totalPoints is credited to points as well, while the device's other progress,
    // except a higher level, is left out: a gain of 30 turns the cloud's 200 and 50 into 230 and
    // 80.
    out.totalPoints = Clamped(out.totalPoints + gain);
    out.points = Clamped(out.points + gain);
    if (device.level > agreed.level) out.level = std::max(out.level, device.level);
    return out;
}

}  // namespace online
