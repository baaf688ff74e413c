/*
 * Checks how market asset ids such as hero_7, shard_3 or speed map onto the fields of a save
 * record. Count reads a holding, Add and Remove change it, HoldingsJson lists what is held, and
 * Name, Describe, Accent and Icon work from the id alone. Heroes, speed levels and builder slots
 * are split between a main field and a field for extras, so the tests go step by step to see which
 * of the two moves. The records are plain values made in the tests, with no store on disk.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/color.h"
#include "progression/market_assets.h"
#include "records/market_asset_ids.h"

using namespace progression;
using engine::Palette;

namespace {
// The number in a hero id, the enum value and the position in heroExtra are the same: Hero::Odo is
// hero_7 and entry 7.
int Index(Hero hero) {
    return static_cast<int>(hero);
}
}  // namespace

TEST(MarketAssets, AllListsHeroesShardsItemsThenSpeedAndBuilder) {
    const auto& all = MarketAssets::All();
    // 12 heroes + 12 shards + 8 banners + 12 relics + speed + builder = 46.
    ASSERT_EQ(all.size(), 46u);
    // Heroes are not listed by number. Shards follow the same sequence 12 places later, whereas
    // banners and relics run in numeric order.
    const char* heroOrder[] = {"0", "7", "3", "11", "5", "10", "4", "1", "9", "8", "6", "2"};
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(all[i], std::string("hero_") + heroOrder[i]);
        EXPECT_EQ(all[12 + i], std::string("shard_") + heroOrder[i]);
    }
    EXPECT_EQ(all[24], "banner_0");
    EXPECT_EQ(all[31], "banner_7");
    EXPECT_EQ(all[32], "relic_0");
    EXPECT_EQ(all[43], "relic_11");
    EXPECT_EQ(all[44], "speed");
    EXPECT_EQ(all[45], "builder");
}

// The server reads asset ids through the table the records share: the game must name the same ones.
TEST(MarketAssets, TheGameNamesEveryAssetTheServerReadsAndNoOther) {
    // Only membership counts here, so both lists are sorted first; comparing them whole also
    // exposes an id that one side lists twice.
    std::vector<std::string> game = MarketAssets::All(), server = records::AllAssetIds();
    std::sort(game.begin(), game.end());
    std::sort(server.begin(), server.end());
    EXPECT_EQ(game, server);
    EXPECT_EQ(Shop::Heroes().size(), static_cast<size_t>(records::AssetHeroCount));
}

// The count is the unlocked hero plus its extras, 1 + 2 = 3. Removing takes it through 2 and 1 to
// 0, and the hero is locked only by the last copy; a further Remove returns false.
TEST(MarketAssets, HeroCopiesGiveUpExtrasBeforeTheUnlockedOne) {
    SaveData save;
    save.UnlockHero(Hero::Odo);
    save.heroExtra[Index(Hero::Odo)] = 2;
    EXPECT_EQ(MarketAssets::Count(save, "hero_7"), 3);
    EXPECT_TRUE(MarketAssets::Remove(save, "hero_7"));
    EXPECT_EQ(MarketAssets::Count(save, "hero_7"), 2);
    EXPECT_TRUE(save.HasHero(Hero::Odo));
    EXPECT_TRUE(MarketAssets::Remove(save, "hero_7"));
    EXPECT_EQ(save.heroExtra[Index(Hero::Odo)], 0);
    EXPECT_TRUE(save.HasHero(Hero::Odo));
    EXPECT_TRUE(MarketAssets::Remove(save, "hero_7"));
    EXPECT_EQ(MarketAssets::Count(save, "hero_7"), 0);
    EXPECT_FALSE(save.HasHero(Hero::Odo));
    EXPECT_FALSE(MarketAssets::Remove(save, "hero_7"));

    // Adding runs the other way: the first copy unlocks the hero and leaves the extras at 0, and
    // later copies become extras.
    MarketAssets::Add(save, "hero_7");
    EXPECT_TRUE(save.HasHero(Hero::Odo));
    EXPECT_EQ(save.heroExtra[Index(Hero::Odo)], 0);
    MarketAssets::Add(save, "hero_7", 2);
    EXPECT_EQ(save.heroExtra[Index(Hero::Odo)], 2);
}

TEST(MarketAssets, SpeedAndBuilderFillTheShopFirstAndEmptyTheExtrasFirst) {
    SaveData save;
    EXPECT_EQ(MarketAssets::Count(save, "speed"), 0);
    EXPECT_EQ(MarketAssets::Count(save, "builder"), 0);
    // A new record has one builder slot that does not count as an asset, so there is nothing to
    // remove and the slot stays.
    EXPECT_FALSE(MarketAssets::Remove(save, "speed"));
    EXPECT_FALSE(MarketAssets::Remove(save, "builder"));
    EXPECT_EQ(save.builderSlots, 1);

    // The level stops at 10. From 9 the first Add fills it and the second goes to the extras,
    // giving 10 + 1 = 11; Remove empties the extras before it lowers the level.
    save.speedLevel = 9;
    MarketAssets::Add(save, "speed");
    EXPECT_EQ(save.speedLevel, 10);
    EXPECT_EQ(save.speedExtra, 0);
    MarketAssets::Add(save, "speed");
    EXPECT_EQ(save.speedLevel, 10);
    EXPECT_EQ(save.speedExtra, 1);
    EXPECT_EQ(MarketAssets::Count(save, "speed"), 11);
    EXPECT_TRUE(MarketAssets::Remove(save, "speed"));
    EXPECT_EQ(save.speedExtra, 0);
    EXPECT_EQ(save.speedLevel, 10);
    EXPECT_TRUE(MarketAssets::Remove(save, "speed"));
    EXPECT_EQ(save.speedLevel, 9);

    // Slots go from 1 to their limit of 3, which uses two of the three, and the last becomes an
    // extra. The count leaves out the starting slot: (3 - 1) + 1 = 3.
    MarketAssets::Add(save, "builder", 3);
    EXPECT_EQ(save.builderSlots, 3);
    EXPECT_EQ(save.builderExtra, 1);
    EXPECT_EQ(MarketAssets::Count(save, "builder"), 3);
    EXPECT_TRUE(MarketAssets::Remove(save, "builder"));
    EXPECT_EQ(save.builderExtra, 0);
    EXPECT_EQ(save.builderSlots, 3);
}

// These kinds have a single number each, with no extras field. Add without an amount adds one, and
// Remove at 0 returns false instead of going negative.
TEST(MarketAssets, ShardsBannersAndRelicsAreTheirArrayEntries) {
    SaveData save;
    MarketAssets::Add(save, "shard_3", 4);
    MarketAssets::Add(save, "banner_7");
    MarketAssets::Add(save, "relic_11", 2);
    EXPECT_EQ(save.heroShards[3], 4);
    EXPECT_EQ(save.banners[7], 1);
    EXPECT_EQ(save.relics[11], 2);
    EXPECT_EQ(MarketAssets::Count(save, "relic_11"), 2);
    EXPECT_TRUE(MarketAssets::Remove(save, "banner_7"));
    EXPECT_FALSE(MarketAssets::Remove(save, "banner_7"));
    EXPECT_EQ(save.banners[7], 0);
}

TEST(MarketAssets, IdsThatNameNoAssetCountNothingAndAreIgnored) {
    SaveData save;
    // Every entry and all twelve hero bits are filled, so an id wrongly matched to a neighbouring
    // entry would show a count above 0.
    save.heroShards.assign(12, 5);
    save.banners.assign(8, 5);
    save.relics.assign(12, 5);
    save.heroMask = 0xFFF;
    std::string before = save.ToJsonText();
    // The ids cover the first index past each array, negative numbers, missing or trailing
    // characters, an inner space and wrong case. The number must be the whole rest of the id:
    // hero_1x is not hero_1.
    for (const char* id : {"hero_12", "hero_-1", "banner_9", "banner_8", "relic_-1", "relic_12", "shard_x",
                           "hero_", "hero_1x", "gold", "", "Speed", "builders", "relic_ 1"}) {
        EXPECT_EQ(MarketAssets::Count(save, id), 0) << id;
        MarketAssets::Add(save, id);
        EXPECT_FALSE(MarketAssets::Remove(save, id)) << id;
        EXPECT_EQ(MarketAssets::Name(id), id);
        EXPECT_EQ(MarketAssets::Describe(id), "");
    }
    // Comparing the whole record as text also catches a change to a field that no asset id stands
    // for.
    EXPECT_EQ(save.ToJsonText(), before);
}

TEST(MarketAssets, HoldingsJsonListsHeldAssetsInOrder) {
    SaveData save;
    // The builder slot every new record has is not a holding, and assets with a count of 0 are
    // left out.
    EXPECT_EQ(MarketAssets::HoldingsJson(save), "{}");
    save.speedLevel = 2;
    save.heroShards[3] = 4;
    save.UnlockHero(Hero::Odo);
    EXPECT_EQ(MarketAssets::HoldingsJson(save), R"({"hero_7":1,"shard_3":4,"speed":2})");
    save.builderSlots = 3;
    save.builderExtra = 2;
    save.relics[0] = 1;
    save.heroExtra[Index(Hero::Aria)] = 1;  // an extra copy of a locked hero still counts
    // hero_0 comes before hero_7 as in All, and builder is (3 - 1) + 2 = 4.
    EXPECT_EQ(MarketAssets::HoldingsJson(save),
              R"({"hero_0":1,"hero_7":1,"shard_3":4,"relic_0":1,"speed":2,"builder":4})");
}

TEST(MarketAssets, NamesDescriptionsAccentsAndIcons) {
    // The last three rows name no asset. Their name is the id itself, the description is empty and
    // the accent falls back to Sky, but the icon still follows the prefix: hero_99 gets the crown
    // and banner_x the flag.
    const struct {
        const char* id;
        const char* name;
        const char* describe;
        engine::Color accent;
        IconKind icon;
    } cases[] = {
        {"hero_7", "Hero: Odo Coinkeeper", "+100 starting gold", Palette::GoldDeep, IconKind::Crown},
        {"shard_5", "Torvin shard", "10 shards forge Torvin the Mason in the Shop", Palette::Leaf,
         IconKind::Crown},
        {"banner_0", "Linen Banner", "Common banner: +5% gold income", engine::Color::Hex("#9FB3A6"),
         IconKind::Flag},
        {"relic_5", "Mason's Hammer", "Rare relic: Walls 20% cheaper", Palette::Sky, IconKind::Shield},
        {"relic_9", "Lucky Charm", "Epic relic: +30% Rally Call rewards", Palette::Grape, IconKind::Shield},
        {"speed", "Troop Speed-up level", "+12% troop production", Palette::Sky, IconKind::Sword},
        {"builder", "Builder Slot", "Build walls on one more sector at once", Palette::Leaf,
         IconKind::Shield},
        {"hero_99", "hero_99", "", Palette::Sky, IconKind::Crown},
        {"banner_x", "banner_x", "", Palette::Sky, IconKind::Flag},
        {"gold", "gold", "", Palette::Sky, IconKind::Sword},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MarketAssets::Name(c.id), c.name) << c.id;
        EXPECT_EQ(MarketAssets::Describe(c.id), c.describe) << c.id;
        EXPECT_EQ(MarketAssets::Accent(c.id), c.accent) << c.id;
        EXPECT_EQ(MarketAssets::Icon(c.id), c.icon) << c.id;
    }
}
