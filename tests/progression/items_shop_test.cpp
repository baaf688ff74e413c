/*
 * Pins down the item catalogue, the wording of effects, the rarity draw, and the shop's prices and
 * hero list, all through static calls that need no fixture. An item is rolled in two steps: a draw
 * is turned into a rarity by the running sums of the odds, then an item of that rarity is picked.
 * The tables are fixed data, so the sizes, ids and order expected here have to change together
 * with them.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "engine/color.h"
#include "progression/items.h"
#include "progression/shop.h"

using namespace progression;
using engine::Palette;

TEST(Items, CataloguesHaveIdsMatchingTheirIndexAndAllListsBannersFirst) {
    ASSERT_EQ(Items::Banners().size(), 8u);
    ASSERT_EQ(Items::Relics().size(), 12u);
    // The number in an id is the item's index in its own list, so inserting an entry in the middle
    // would change which item an existing id means.
    for (size_t i = 0; i < Items::Banners().size(); ++i) {
        EXPECT_EQ(Items::Banners()[i].Id, "banner_" + std::to_string(i));
        EXPECT_TRUE(Items::Banners()[i].IsBanner);
    }
    for (size_t i = 0; i < Items::Relics().size(); ++i) {
        EXPECT_EQ(Items::Relics()[i].Id, "relic_" + std::to_string(i));
        EXPECT_FALSE(Items::Relics()[i].IsBanner);
    }
    ASSERT_EQ(Items::All().size(), 20u);
    EXPECT_EQ(Items::All().front().Id, "banner_0");
    // The eight banners take indexes 0 to 7, which puts the first relic at 8.
    EXPECT_EQ(Items::All()[8].Id, "relic_0");
}

TEST(Items, FindByIdOrNone) {
    ASSERT_NE(Items::Find("relic_11"), nullptr);
    EXPECT_EQ(Items::Find("relic_11")->Name, "Crown of Ages");
    EXPECT_EQ(Items::Find("relic_11")->Rarity, Rarity::Legendary);
    // Banner ids stop at 7, so this one is just past the end and gives null instead of some
    // default item.
    EXPECT_EQ(Items::Find("banner_8"), nullptr);
    EXPECT_EQ(Items::Find(""), nullptr);
}

// Gold, troop and capacity amounts are printed as they are, while the rest are fractions shown as
// percentages, so 0.08 reads 8%. Values outside the enum at either end give an empty text.
TEST(Items, DescribeShowsWholeNumbersPerEffect) {
    const struct {
        Effect effect;
        float amount;
        const char* text;
    } cases[] = {
        {Effect::WallCost, 0.2f, "Walls 20% cheaper"},
        {Effect::TroopCap, 5, "+5 troop capacity"},
        {Effect::StartGold, 60, "+60 starting gold"},
        {Effect::Defense, 0.08f, "+8% defence"},
        {Effect::MarchSpeed, 0.15f, "+15% march speed"},
        {Effect::Production, 0.05f, "+5% troop production"},
        {Effect::Attack, 0.25f, "+25% attack"},
        {Effect::Gold, 0.5f, "+50% gold income"},
        {Effect::WallSpeed, 1.0f, "Walls build 100% faster"},
        {Effect::Points, 0.3f, "+30% points"},
        {Effect::AdReward, 0.3f, "+30% Rally Call rewards"},
        {Effect::StartTroops, 15, "+15 starting troops"},
        // Halves go to the even neighbour.
        {Effect::StartGold, 2.5f, "+2 starting gold"},
        {Effect::StartGold, 3.5f, "+4 starting gold"},
        {Effect::Attack, 0.125f, "+12% attack"},
        {Effect::Attack, 0.015f, "+2% attack"},
        {Effect::Attack, 0.025f, "+2% attack"},
        {Effect::Gold, 0.045f, "+4% gold income"},
        {static_cast<Effect>(12), 1, ""},
        {static_cast<Effect>(-1), 1, ""},
    };
    // The percentage ties hold only when the product is rounded to float. 0.025f lies slightly
    // above 0.025, so in double 100 times it is just over 2.5 and would round to 3; in float it is
    // exactly 2.5, a tie that goes to the even 2.
    for (const auto& c : cases) EXPECT_EQ(Items::Describe(c.effect, c.amount), c.text) << c.text;
}

TEST(Items, OddsTextAndRarityColours) {
    EXPECT_EQ(Items::OddsText(Items::VictoryOdds),
              "Common 60% \u00B7 Rare 28% \u00B7 Epic 10% \u00B7 Legendary 2%");
    EXPECT_EQ(Items::OddsText(Items::WarlordOdds),
              "Common 40% \u00B7 Rare 35% \u00B7 Epic 20% \u00B7 Legendary 5%");
    EXPECT_EQ(Items::RarityColor(Rarity::Common), engine::Color::Hex("#9FB3A6"));
    EXPECT_EQ(Items::RarityColor(Rarity::Rare), Palette::Sky);
    EXPECT_EQ(Items::RarityColor(Rarity::Epic), Palette::Grape);
    EXPECT_EQ(Items::RarityColor(Rarity::Legendary), Palette::GoldDeep);
    EXPECT_EQ(Items::RarityName(Rarity::Legendary), "Legendary");
}

// The Warlord odds 40, 35, 20 and 5 have running sums 40, 75, 95 and 100. A draw of 39 is below 40
// and gives Common; 40 is not, so it passes on to Rare. The cases sit on both sides of each such
// border.
TEST(Items, DrawFallsOnTheFirstRunningSumAboveIt) {
    const struct {
        Odds odds;
        int draw;
        Rarity rarity;
    } cases[] = {
        {Items::WarlordOdds, 0, Rarity::Common},
        {Items::WarlordOdds, 39, Rarity::Common},
        {Items::WarlordOdds, 40, Rarity::Rare},
        {Items::WarlordOdds, 74, Rarity::Rare},
        {Items::WarlordOdds, 75, Rarity::Epic},
        {Items::WarlordOdds, 94, Rarity::Epic},
        {Items::WarlordOdds, 95, Rarity::Legendary},
        {Items::WarlordOdds, 99, Rarity::Legendary},
        {Items::VictoryOdds, 97, Rarity::Epic},
        {Items::VictoryOdds, 98, Rarity::Legendary},
        // Odds summing below 100 give Legendary at and above their sum.
        {{10, 10, 10, 0}, 30, Rarity::Legendary},
        {{10, 10, 10, 0}, 29, Rarity::Epic},
        {{0, 0, 0, 0}, 0, Rarity::Legendary},
    };
    for (const auto& c : cases) EXPECT_EQ(Items::RarityOfDraw(c.odds, c.draw), c.rarity) << c.draw;
}

TEST(Items, RollPicksEveryItemOfTheRolledRarity) {
    // The fixed seed makes the rolls repeat from run to run, so the count of distinct items below
    // cannot fail by chance.
    engine::SeededRandom random(7);
    std::map<std::string, int> epics;
    for (int i = 0; i < 2000; ++i) {
        const ItemDef& item = Items::Roll({0, 0, 100, 0}, random);
        ASSERT_EQ(item.Rarity, Rarity::Epic);
        // A new id starts at 0 in the map, so the map's size is the number of different items
        // drawn.
        epics[item.Id] += 1;
    }
    // Two epic banners and three epic relics, each drawn.
    EXPECT_EQ(epics.size(), 5u);
    // With all odds at zero no running sum lies above a draw, so each roll falls through to
    // Legendary.
    for (int i = 0; i < 200; ++i) EXPECT_EQ(Items::Roll({0, 0, 0, 0}, random).Rarity, Rarity::Legendary);
}

TEST(Shop, CostsOfUpgrades) {
    EXPECT_EQ(Shop::SpeedCost(0), 120);
    EXPECT_EQ(Shop::SpeedCost(9), 1200);
    int total = 0;
    // The costs fit 120 * (level + 1), with the level already reached as the argument. Ten levels
    // then add up to 120 * 55 = 6600.
    for (int level = 0; level < Shop::MaxSpeedLevel; ++level) total += Shop::SpeedCost(level);
    EXPECT_EQ(total, 6600);
    // A fresh save has one builder slot and regular slots stop at three, which leaves these two
    // purchases.
    EXPECT_EQ(Shop::BuilderCost(1), 350);
    EXPECT_EQ(Shop::BuilderCost(2), 800);
}

TEST(Shop, HeroListCoversEveryHeroOnceCheapestFirst) {
    const auto& heroes = Shop::Heroes();
    ASSERT_EQ(heroes.size(), static_cast<size_t>(Shop::HeroCount));
    std::set<Hero> seen;
    for (size_t i = 0; i < heroes.size(); ++i) {
        seen.insert(heroes[i].Hero);
        if (i > 0) {
            // Heroes may share a price, so equal neighbours are allowed.
            EXPECT_GE(heroes[i].Cost, heroes[i - 1].Cost);
        }
        // Comparing addresses proves that Info returns the list's own entry and not a copy.
        EXPECT_EQ(&Shop::Info(heroes[i].Hero), &heroes[i]);
    }
    // The list has HeroCount entries, so a set of the same size means that no hero appears twice.
    EXPECT_EQ(seen.size(), heroes.size());
    EXPECT_EQ(heroes.front().Hero, Hero::Aria);
    EXPECT_EQ(heroes.back().Hero, Hero::Kael);
}

TEST(Shop, NamesPerksAndUnknownHero) {
    EXPECT_EQ(Shop::HeroName(Hero::Torvin), "Torvin");
    EXPECT_EQ(Shop::HeroName(Hero::Kael), "Kael");
    EXPECT_EQ(Shop::HeroName(Hero::Odo), "Odo");
    EXPECT_EQ(Shop::Info(Hero::Bram).Perk(), "Walls build 100% faster");
    EXPECT_EQ(Shop::Info(Hero::Lyra).Perk(), "+50% Rally Call rewards");
    EXPECT_EQ(Shop::Info(Hero::Garr).Perk(), "+15 starting troops");
    EXPECT_EQ(Shop::Info(Hero::Mira).Color, Palette::GoldDeep);
    // An unknown hero gives an entry with an empty name and no cost, so callers always get a
    // reference they can read.
    const auto& none = Shop::Info(static_cast<Hero>(12));
    EXPECT_EQ(none.Name, "");
    EXPECT_EQ(none.Cost, 0);
    EXPECT_EQ(Shop::HeroName(static_cast<Hero>(12)), "");
}
