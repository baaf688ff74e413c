// The Shop through its real rows: purchases, refusals, maxed rows, forging and the collection.
#include <gtest/gtest.h>

#include <optional>

#include "menus_fixture.h"
#include "support/contrast.h"
#include "presentation/palette.h"
#include "progression/items.h"
#include "progression/shop.h"

namespace menus_test {
namespace {

using presentation::Palette;
using progression::Shop;

class ShopTest : public MenusTest {
  protected:
    // Opens the Shop from the title, as the player does; the rows are built from the save as it is now.
    void OpenShop() {
        // Points and levels should therefore be set in the save before this call.
        Tap(Find("Btn_Shop"));
        ASSERT_TRUE(presentation::ScreenFramework::IsShown(Ui().Shop().GetScreen()));
    }
    static std::string TextOf(const Node* row, const char* child) {
        Node* node = row ? row->FindChild(child) : nullptr;
        return node ? node->GetComponent<engine::ui::Text>()->Value : "<none>";
    }
    static Node* ButtonOf(const Node* row) {
        // Takes the first child that carries a Button, and yields null for a null row.
        for (int i = 0; row && i < row->ChildCount(); ++i)
            if (row->Child(i)->GetComponent<engine::ui::Button>()) return row->Child(i);
        return nullptr;
    }
    // The live row whose title starts with `prefix`.
    Node* Row(const std::string& prefix) {
        // Searches by the start of the title because the rest changes with the level, as in "Lv
        // 0". A purchase rebuilds the list and can leave destroyed rows in it, so rows are skipped
        // when destroyed and should be looked up again after buying.
        Node* list = Ui().Shop().List();
        for (int i = 0; i < list->ChildCount(); ++i) {
            Node* row = list->Child(i);
            if (!row->IsDestroyed() && TextOf(row, "T").rfind(prefix, 0) == 0) return row;
        }
        // Records the failure without ending the test, since a function that returns a value
        // cannot use the ASSERT macros.
        ADD_FAILURE() << "no Shop row " << prefix;
        return nullptr;
    }
    void TapRow(const std::string& prefix) { Tap(ButtonOf(Row(prefix))); }
    static engine::Color ColourOf(const Node* button) {
        return button->GetComponent<engine::ui::Image>()->Color;
    }
    progression::SaveData Stored() {
        // A store of its own on the same file, so the result is what was written to disk and not
        // the save in memory.
        engine::KeyValueStore store(storeFile);
        return progression::SaveData::Load(store);
    }
    const Shop::HeroInfo& Hero(int i) { return Shop::Heroes()[static_cast<size_t>(i)]; }
};

TEST_F(ShopTest, ListsUpgradesHeroesAndTheCollectionInOrder) {
    Save().points = 321;
    OpenShop();
    EXPECT_EQ(Ui().Shop().PointsText()->Value, "321 points");
    Node* list = Ui().Shop().List();
    const size_t heroes = Shop::Heroes().size(), items = progression::Items::All().size();
    // Two upgrades, the heroes, one heading and then the items. The heading therefore sits at
    // index 2 + heroes: with five heroes that would be 7.
    ASSERT_EQ(static_cast<size_t>(list->ChildCount()), 2 + heroes + 1 + items);
    EXPECT_EQ(TextOf(list->Child(0), "T"), "Troop Speed-up  Lv 0");
    EXPECT_EQ(TextOf(list->Child(0), "D"), "+12% troop production per level");
    EXPECT_EQ(LabelOf(ButtonOf(list->Child(0))), std::to_string(Shop::SpeedCost(0)) + " pts");
    EXPECT_EQ(TextOf(list->Child(1), "T"), "Builder Slot  1/3");
    EXPECT_EQ(TextOf(list->Child(2), "T"), "Hero: " + Hero(0).Name);
    EXPECT_EQ(TextOf(list->Child(2), "D"), Hero(0).Perk());
    Node* heading = list->Child(static_cast<int>(2 + heroes));
    EXPECT_EQ(heading->Name, "Collection");
    const std::string odds = heading->GetComponent<engine::ui::Text>()->Value;
    // Searches for the two odds lines inside the heading, so the text before them is free to
    // change. The leading line breaks make sure that each starts a line of its own.
    EXPECT_NE(odds.find("\nVictory odds: " + progression::Items::OddsText(progression::Items::VictoryOdds) +
                        "\nWarlord odds: " + progression::Items::OddsText(progression::Items::WarlordOdds)),
              std::string::npos);
}

TEST_F(ShopTest, BuyingTakesThePointsStoresTheSaveAndRebuildsTheRows) {
    Save().points = 100000;
    OpenShop();
    // Read before the tap: the price belongs to the level being left, and asking with the new
    // level would give the price of the next step.
    const int cost = Shop::SpeedCost(0);
    TapRow("Troop Speed-up");
    EXPECT_EQ(Save().speedLevel, 1);
    EXPECT_EQ(Save().points, 100000 - cost);
    EXPECT_EQ(ToastText(), "Unlocked: Troop Speed-up  Lv 0") << "the title as the row showed it";
    // Looked up again, because the purchase replaced the rows.
    EXPECT_EQ(TextOf(Row("Troop Speed-up"), "T"), "Troop Speed-up  Lv 1");
    EXPECT_EQ(Ui().Shop().PointsText()->Value, std::to_string(100000 - cost) + " points");
    EXPECT_EQ(Stored().speedLevel, 1);
    EXPECT_EQ(Stored().points, 100000 - cost);

    TapRow("Builder Slot");
    EXPECT_EQ(Save().builderSlots, 2);
    // The rules hold their own number of slots, apart from the save, so a purchase has to update
    // both.
    EXPECT_EQ(Game().Rules.BuilderSlots, 2) << "the battle rules follow the purchase";

    TapRow("Hero: " + Hero(0).Name);
    EXPECT_TRUE(Save().HasHero(Hero(0).Hero));
    EXPECT_EQ(LabelOf(ButtonOf(Row("Hero: " + Hero(0).Name))), "Owned");
    EXPECT_EQ(Stored().heroMask, Save().heroMask);
}

TEST_F(ShopTest, TooFewPointsRefusesAndChangesNothing) {
    // One point below the price, the closest amount that must still be refused.
    Save().points = Shop::SpeedCost(0) - 1;
    OpenShop();
    // Lightened by 0.5 here, while an owned row uses 0.3, so the two states can be told apart.
    EXPECT_EQ(ColourOf(ButtonOf(Row("Troop Speed-up"))), Palette::Lighten(Palette::Sky, 0.5f))
        << "a pale button";
    TapRow("Troop Speed-up");
    EXPECT_EQ(ToastText(), "Earn more points in battle!");
    EXPECT_EQ(Ui().Toaster().Background()->Color, Palette::Coral);
    EXPECT_EQ(Save().speedLevel, 0);
    EXPECT_EQ(Save().points, Shop::SpeedCost(0) - 1);
}

TEST_F(ShopTest, MaxedRowsReadOwnedAndIgnoreTaps) {
    // Plenty of points, so the ignored taps below can be put down to the maximum level and not to
    // the price.
    Save().points = 100000;
    Save().speedLevel = Shop::MaxSpeedLevel;
    Save().builderSlots = Shop::MaxBuilderSlots;
    OpenShop();
    Node* speed = ButtonOf(Row("Troop Speed-up"));
    EXPECT_EQ(LabelOf(speed), "Owned");
    EXPECT_EQ(ColourOf(speed), Palette::Lighten(Palette::Sky, 0.3f));
    // The longer prefix checks the count in the title as well: the row is found only if it reads
    // 3/3.
    EXPECT_EQ(LabelOf(ButtonOf(Row("Builder Slot  3/3"))), "Owned");
    TapRow("Troop Speed-up");
    TapRow("Builder Slot");
    EXPECT_EQ(Save().points, 100000);
    EXPECT_EQ(Save().speedLevel, Shop::MaxSpeedLevel);
    EXPECT_EQ(Save().builderSlots, Shop::MaxBuilderSlots);
}

TEST_F(ShopTest, ShardsShowUnderThePerkAndTenForgeTheHero) {
    // Returns a reference, so the same helper sets the shards and later reads what is left. Shards
    // are indexed by the hero's own value, not by its place in the Shop's list.
    auto shards = [&](int i) -> int& { return Save().heroShards[static_cast<size_t>(Hero(i).Hero)]; };
    // One hero is below the ten shards needed and the other above: 4 leaves the normal price in
    // place, and 12 turns the row into an offer to forge that leaves 12 - 10 = 2.
    shards(0) = 4;
    shards(1) = 12;
    OpenShop();
    Node* partial = Row("Hero: " + Hero(0).Name);
    EXPECT_EQ(TextOf(partial, "D"), Hero(0).Perk() + "\nShards 4/10");
    EXPECT_EQ(LabelOf(ButtonOf(partial)), std::to_string(Hero(0).Cost) + " pts");

    // With enough shards the title starts with "Forge" instead of "Hero:", so the prefix also
    // proves the state of the row.
    Node* forge = Row("Forge " + Hero(1).Name);
    EXPECT_EQ(TextOf(forge, "D"), Hero(1).Perk() + "\nUses 10 of your 12 shards");
    EXPECT_EQ(LabelOf(ButtonOf(forge)), "Forge");
    Tap(ButtonOf(forge));
    EXPECT_TRUE(Save().HasHero(Hero(1).Hero));
    EXPECT_EQ(shards(1), 2) << "forging keeps the shards above ten";
    EXPECT_EQ(Save().points, 0) << "forging costs no points";
    EXPECT_EQ(ToastText(), "Forged: " + Hero(1).Name);
    EXPECT_EQ(Stored().heroShards[static_cast<size_t>(Hero(1).Hero)], 2);
    // Owned heroes go back to the "Hero:" title, so this lookup fails if the row still offers to
    // forge.
    Node* owned = Row("Hero: " + Hero(1).Name);
    EXPECT_EQ(TextOf(owned, "D"), Hero(1).Perk()) << "an owned hero shows no shard line";
    EXPECT_EQ(LabelOf(ButtonOf(owned)), "Owned");
}

TEST_F(ShopTest, TheCollectionShowsWhatIsOwnedAndNeverReactsToTaps) {
    const progression::ItemDef& banner = progression::Items::Banners().front();
    const progression::ItemDef& relic = progression::Items::Relics().front();
    // Index 0 belongs to the first banner in the list, the one taken above; the first relic is
    // left at none.
    Save().banners[0] = 2;
    OpenShop();
    const engine::Color bannerColour = progression::Items::RarityColor(banner.Rarity);
    const engine::Color relicColour = progression::Items::RarityColor(relic.Rarity);

    Node* owned = ButtonOf(Row(banner.Name));
    EXPECT_EQ(LabelOf(owned), "Owned x2");
    EXPECT_EQ(ColourOf(owned), bannerColour);
    EXPECT_EQ(TextOf(Row(banner.Name), "D"),
              std::string(progression::Items::RarityName(banner.Rarity)) +
                  " banner: " + progression::Items::Describe(banner.Effect, banner.Amount));
    Node* missing = ButtonOf(Row(relic.Name));
    EXPECT_EQ(LabelOf(missing), "Not owned");
    // An item not owned keeps its rarity colour, but paler, while an owned one shows it in full.
    EXPECT_EQ(ColourOf(missing), Palette::Lighten(relicColour, 0.5f));

    // Compared with the text before the taps, so the check does not depend on what the toast
    // happened to show.
    const std::string toastBefore = ToastText();
    // Both buttons were found before the taps and can still be used for the second one, because
    // these taps rebuild nothing.
    Tap(owned);
    Tap(missing);
    EXPECT_EQ(Save().banners[0], 2);
    EXPECT_EQ(ToastText(), toastBefore);
}

using test_support::Contrast;

TEST_F(ShopTest, PaleOffersKeepReadableLabelsAndEveryIconHasOneSizeAndPlace) {
    Save().points = Shop::BuilderCost(1);  // the Speed-up and the first heroes are affordable, not all
    Save().builderSlots = Shop::MaxBuilderSlots;
    OpenShop();
    Frames(20);  // the panel's pop has ended
    Node* list = Ui().Shop().List();
    int pale = 0, bright = 0;
    std::optional<engine::Vec2> iconSize, iconOffset;
    for (int i = 0; i < list->ChildCount(); ++i) {
        Node* row = list->Child(i);
        Node* button = ButtonOf(row);
        if (!button) continue;  // the collection heading
        SCOPED_TRACE(TextOf(row, "T"));
        auto* label = button->FindChild("Label")->GetComponent<engine::ui::Text>();
        auto* outline = label->GetNode()->GetComponent<engine::ui::Outline>();
        const engine::Color background = ColourOf(button);
        const bool outlined = outline && outline->Enabled;
        if (outlined) {
            ++bright;
            EXPECT_EQ(label->Color, (engine::Color{1, 1, 1, 1}));
            EXPECT_GT(Contrast(label->Color, background), 1.8) << "a white outlined label only on a full colour";
        } else {
            ++pale;
            EXPECT_GE(Contrast(label->Color, background), 4.5) << LabelOf(button);
        }
        // The icon's rectangle on the screen, from its row's top-left corner.
        const engine::ui::Rect rowBounds = row->ScreenBounds(), icon = row->FindChild("Icon")->ScreenBounds();
        const engine::Vec2 size{icon.width, icon.height}, offset{icon.x - rowBounds.x, icon.y - rowBounds.y};
        if (!iconSize) iconSize = size, iconOffset = offset;
        EXPECT_EQ(size, *iconSize);
        EXPECT_EQ(offset, *iconOffset);
        const engine::ui::Rect disc = row->FindChild("IconDisc")->ScreenBounds();
        EXPECT_NEAR(disc.x + disc.width / 2, icon.x + icon.width / 2, 0.01f) << "centred on its disc";
        EXPECT_NEAR(disc.y + disc.height / 2, icon.y + icon.height / 2, 0.01f) << "centred on its disc";
    }
    EXPECT_GT(bright, 0);
    EXPECT_GT(pale, 10) << "the unaffordable heroes, the owned Builder Slot and the collection";
}

TEST_F(ShopTest, ClosingTheShopRefreshesTheTitle) {
    Save().points = 100000;
    // Spending lowers the points but not the lifetime total, so after the purchase the title must
    // show two different numbers, with 100000 still as the second.
    Save().totalPoints = 100000;
    OpenShop();
    TapRow("Troop Speed-up");
    Tap(Find("Btn_X"));
    EXPECT_EQ(Ui().Title().PointsText()->Value,
              std::to_string(Save().points) + " points to spend   ·   100000 lifetime");
    EXPECT_FALSE(presentation::ScreenFramework::IsShown(Ui().Shop().GetScreen()));
}

}  // namespace
}  // namespace menus_test
