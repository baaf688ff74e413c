/*
 * Sells upgrades and heroes for points, forges heroes from shards and lists the collection, all
 * read from and written to the shared save. The panel is built once; RefreshShop then refills the
 * list from the save, so the rows show the state at the last refresh. A tap goes to Buy or Forge,
 * which change the save, finish through AfterPurchase and refresh the list before the toast.
 * Upgrades and heroes bought with points go through ShopRow, while Forge rows and collection rows
 * are made directly with ListRow because they have no price in points.
 */
#include "menus/shop_screen.h"

#include "engine/ui/layout.h"
#include "menus/list_row.h"
#include "presentation/art.h"
#include "presentation/sfx.h"
#include "progression/items.h"
#include "progression/market_assets.h"
#include "progression/shop.h"

namespace menus {

using engine::ui::TextAnchor;
using presentation::Art;
using presentation::Color;
using presentation::Palette;
using presentation::Sfx;
using presentation::UIKit;
using progression::Shop;

namespace {
constexpr float CollectionHeight = 200;

// Returns a reference, so Forge can subtract from the stored count directly. The hero's enum value
// is the index into heroShards, so the two must stay in the same order.
int& Shards(progression::SaveData& save, progression::Hero hero) {
    return save.heroShards[static_cast<size_t>(hero)];
}
}  // namespace

ShopScreen::ShopScreen(presentation::ScreenFramework& screens, battle::GameController& game,
                       progression::SaveData& save, online::CloudSync& sync, ToastFn toast)
    : screens(screens), game(game), save(save), sync(sync), toast(std::move(toast)) {
    Build();
}

void ShopScreen::Build() {
    screen = screens.MakeScreen("Shop", {0.2f, 0.45f, 0.65f, 0.45f});
    auto modal = screens.Modal(screen, "Shop", Palette::GoldDeep, 1500, true);
    shopPoints = UIKit::Text("Pts", modal.Panel, "", 40, Palette::Hex("#9A7034"), TextAnchor::MiddleCenter,
                             true, false);
    UIKit::TopStrip(shopPoints->GetNode(), 70, 150);
    shopList = presentation::ScreenFramework::ScrollList(modal.Panel, 30, 30, 30, 230);
}

void ShopScreen::RefreshShop() {
    for (int i = 0; i < shopList->ChildCount(); ++i) shopList->Child(i)->Destroy();
    shopPoints->Value = std::to_string(save.points) + " points";

    // A cost of -1 tells ShopRow that there is nothing left to buy. At MaxSpeedLevel the cost
    // function is not asked at all, and the row reads "Owned". The lambda only raises the level;
    // Buy takes the points.
    ShopRow("Troop Speed-up  Lv " + std::to_string(save.speedLevel), "+12% troop production per level",
            Palette::Sky, save.speedLevel < Shop::MaxSpeedLevel ? Shop::SpeedCost(save.speedLevel) : -1,
            Art::Sword(), [this] { ++save.speedLevel; });
    ShopRow(
        "Builder Slot  " + std::to_string(save.builderSlots) + "/" + std::to_string(Shop::MaxBuilderSlots),
        "Build walls on more sectors at once", Palette::Leaf,
        save.builderSlots < Shop::MaxBuilderSlots ? Shop::BuilderCost(save.builderSlots) : -1, Art::Shield(),
        [this] { ++save.builderSlots; });
    HeroRows();
    CollectionRows();
}

void ShopScreen::ShopRow(const std::string& title, const std::string& desc, Color accent, int cost,
                         engine::ui::SpritePtr icon, std::function<void()> buy) {
    // Any negative cost means owned, so a cost of 0 would still be a purchase, labelled "0 pts".
    const bool owned = cost < 0;
    std::string label = owned ? "Owned" : std::to_string(cost) + " pts";
    UIKit::ButtonRef button = ListRow(shopList, title, desc, accent, std::move(icon), label, accent,
                                      [this, title, cost, owned, buy = std::move(buy)] {
                                          if (!owned) Buy(title, cost, buy);
                                      });
    // A row the player cannot afford is paler but still takes taps, so that Buy can explain why.
    // With a cost of 500, 499 points give the pale look and 500 the normal one.
    if (owned)
        UIKit::PaleLook(button, accent, 0.3f);
    else if (save.points < cost)
        UIKit::PaleLook(button, accent, 0.5f);
}

// Checks the points again at the tap, then takes them before running the purchase. The save must
// hold both changes before AfterPurchase stores it. Having exactly the cost is enough and leaves 0
// points.
void ShopScreen::Buy(const std::string& title, int cost, const std::function<void()>& buy) {
    if (save.points < cost) {
        toast("Earn more points in battle!", Palette::Coral);
        return;
    }
    save.points -= cost;
    buy();
    AfterPurchase();
    Sfx::Play(Sfx::Kind::Coin, 0.5f);
    RefreshShop();
    toast("Unlocked: " + title, Palette::Leaf);
}

void ShopScreen::HeroRows() {
    for (const Shop::HeroInfo& info : Shop::Heroes()) {
        const progression::Hero hero = info.Hero;
        const int shards = Shards(save, hero);
        const bool owned = save.HasHero(hero);
        const Color color = info.Color;
        // A hero not yet owned is sold for points until the shards reach ShardsPerHero; from that
        // count on, the row offers only the forge. An owned hero stays on the "Owned" row however
        // many shards are left.
        if (owned || shards < Shop::ShardsPerHero) {
            std::string desc = info.Perk();
            if (shards > 0 && !owned)
                desc += "\nShards " + std::to_string(shards) + "/" + std::to_string(Shop::ShardsPerHero);
            ShopRow("Hero: " + info.Name, desc, color, owned ? -1 : info.Cost, Art::Crown(),
                    [this, hero] { save.UnlockHero(hero); });
        } else {
            ListRow(shopList, "Forge " + info.Name,
                    info.Perk() + "\nUses " + std::to_string(Shop::ShardsPerHero) + " of your " +
                        std::to_string(shards) + " shards",
                    color, Art::Crown(), "Forge", color, [this, hero] { Forge(hero); });
        }
    }
}

// Does not check the shard count itself: it relies on HeroRows offering the forge only for a hero
// not owned with at least ShardsPerHero shards. Shards above that number remain in the save.
void ShopScreen::Forge(progression::Hero hero) {
    Shards(save, hero) -= Shop::ShardsPerHero;
    save.UnlockHero(hero);
    AfterPurchase();
    Sfx::Play(Sfx::Kind::Victory, 0.5f);
    RefreshShop();
    toast("Forged: " + Shop::Info(hero).Name, Palette::Leaf);
}

void ShopScreen::CollectionRows() {
    auto* heading =
        UIKit::Text("Collection", shopList,
                    "<b>Your collection</b>\nBanners and relics drop from victories and Warlords, and "
                    "trade on the Market. Each one you own adds its bonus.\nVictory odds: " +
                        progression::Items::OddsText(progression::Items::VictoryOdds) +
                        "\nWarlord odds: " + progression::Items::OddsText(progression::Items::WarlordOdds),
                    26, Palette::InkSoft, TextAnchor::MiddleCenter, false, false);
    heading->SupportRichText = true;
    heading->GetNode()->SizeDelta = {0, CollectionHeight};
    // The height is given to the node and to the layout element alike, so the list reserves the
    // same space that the text has.
    heading->GetNode()->AddComponent<engine::ui::LayoutElement>()->PreferredHeight = CollectionHeight;

    for (const progression::ItemDef& item : progression::Items::All()) {
        const int n = progression::MarketAssets::Count(save, item.Id);
        const Color rarity = progression::Items::RarityColor(item.Rarity);
        // Collection rows are for display only, hence the null action. An item with a count of 0
        // is listed too, paled and marked "Not owned".
        UIKit::ButtonRef button = ListRow(
            shopList, item.Name,
            std::string(progression::Items::RarityName(item.Rarity)) + (item.IsBanner ? " banner: " : " relic: ") +
                progression::Items::Describe(item.Effect, item.Amount),
            rarity, item.IsBanner ? Art::Flag() : Art::Shield(), n <= 0 ? "Not owned" : "Owned x" + std::to_string(n),
            rarity, nullptr);
        if (n <= 0) UIKit::PaleLook(button, rarity, 0.5f);
    }
}

// Call it only once the save holds the whole purchase, since all four steps work from that state.
// The local save comes first, ahead of the two calls to the sync.
void ShopScreen::AfterPurchase() {
    save.Save();
    sync.SubmitRun();
    sync.CloudSave();
    game.RefreshRules();
}

}  // namespace menus
