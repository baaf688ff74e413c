/*
 * Builds a trading screen with a header, a payout meter and three tabs, and keeps it in step with
 * the server and the save. Reload clears the held data and starts the requests and a timed loop;
 * the replies land in marketInfo and marketListings. From there control passes through a signature
 * check to RebuildMarketList, which draws the list for the current tab from those two fields and
 * the save. A change that arrives while the player is mid-trade only sets marketRedrawPending, and
 * MarketRedrawTick has to be called regularly for it to be drawn. Inbox claims take a separate
 * path: they credit the save first and redraw only if the screen is open.
 */
#include "menus/market_screen.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#include "engine/rounding.h"
#include "engine/ui/input_field.h"
#include "engine/ui/layout.h"
#include "presentation/art.h"
#include "presentation/sfx.h"
#include "progression/market_assets.h"

namespace menus {

using engine::ui::TextAnchor;
using presentation::Art;
using presentation::Palette;
using presentation::Sfx;
using presentation::UIKit;
using progression::MarketAssets;

namespace {

// Anchor at the middle of the panel's top edge, so the header and tabs use negative y offsets to
// sit lower down.
constexpr engine::Vec2 Top{0.5f, 1};
constexpr float NoteHeight = 110;

// Puts a comma before a digit when the number of digits left, that one included, is a multiple of
// three: 1234567 becomes 1,234,567. The start index steps over a minus sign, so -123 does not turn
// into -,123.
std::string Grouped(std::int64_t number) {
    std::string digits = std::to_string(number), out;
    const size_t start = number < 0 ? 1 : 0;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > start && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

std::string Text(std::int64_t number) {
    return std::to_string(number);
}

}  // namespace

// The rows get callbacks bound to this object, so it must stay at one address while they live. The
// toast member is declared before rows in the class and so is already filled when it is copied
// into the links here.
MarketScreen::MarketScreen(presentation::ScreenFramework& screens, engine::ui::Stage& stage,
                           battle::GameController& game, progression::SaveData& save,
                           online::Market& market, online::CloudSync& sync, const online::NakamaClient& client, ToastFn toastIn)
    : screens(screens),
      stage(stage),
      save(save),
      market(market),
      sync(sync),
      client(client),
      toast(std::move(toastIn)),
      rows(game, save, market, sync,
           TradeLinks{[this](const std::string& asset) { return MarketValue(asset); },
                      [this](const std::string& asset) { return MarketMax(asset); },
                      [this](const std::string& id) { DropStaleListing(id); },
                      [this] { RefreshMarketData(); }, [this] { ClaimInbox(); }, toast}) {
    Build();
}

// The refresh loop touches members after every wait, so it must be stopped before they go away.
MarketScreen::~MarketScreen() {
    marketRefresher.Stop();
}

void MarketScreen::Build() {
    screen = screens.MakeScreen("Market", {0.2f, 0.45f, 0.65f, 0.45f});
    auto modal = screens.Modal(screen, "Market", Palette::Leaf, 1650, true);
    BuildHeader(modal.Panel);

    // The strings given to SelectTab are the ones RebuildMarketList and TintTabs compare against;
    // a tab name that is neither "buy" nor "sell" ends up at the player's own listings.
    marketBuyTab = UIKit::Button(
        "Buy", modal.Panel, Palette::Sky, [this] { SelectTab("buy"); }, 34);
    UIKit::Place(marketBuyTab.Background->GetNode(), Top, {-290, -425}, {270, 90});
    marketSellTab = UIKit::Button(
        "Sell", modal.Panel, Palette::GoldDeep, [this] { SelectTab("sell"); }, 34);
    UIKit::Place(marketSellTab.Background->GetNode(), Top, {0, -425}, {270, 90});
    marketMineTab = UIKit::Button(
        "My listings", modal.Panel, Palette::Grape, [this] { SelectTab("mine"); }, 30);
    UIKit::Place(marketMineTab.Background->GetNode(), Top, {290, -425}, {270, 90});

    marketList = presentation::ScreenFramework::ScrollList(modal.Panel, 30, 30, 30, 490);
}

void MarketScreen::BuildHeader(engine::ui::Node* panel) {
    marketPool =
        UIKit::Text("Pool", panel, "", 40, Palette::Hex("#9A7034"), TextAnchor::MiddleCenter, true, false);
    UIKit::Place(marketPool->GetNode(), Top, {0, -170}, {880, 60});

    auto* meter = UIKit::Image("Meter", panel, Art::Rounded(), Palette::Hex("#F6EAD0"), false);
    UIKit::Place(meter->GetNode(), Top, {0, -222}, {860, 28});
    // The fill's right anchor is the payout's progress; empty until the header arrives.
    marketMeter = UIKit::Image("Fill", meter->GetNode(), Art::Rounded(), Palette::GoldDeep, false);
    // With no size of its own the fill spans exactly the gap between its anchors, so
    // UpdateMarketHeader only has to move the right anchor to change its width.
    engine::ui::Node* fill = marketMeter->GetNode();
    fill->AnchorMin = {0, 0};
    fill->AnchorMax = {0, 1};
    fill->AnchoredPosition = {0, 0};
    fill->SizeDelta = {0, 0};

    marketStatus =
        UIKit::Text("Status", panel, "", 26, Palette::InkSoft, TextAnchor::UpperCenter, false, false);
    marketStatus->SupportRichText = true;
    UIKit::Place(marketStatus->GetNode(), Top, {0, -305}, {880, 130});
}

// ---- opening and refreshing ----

void MarketScreen::OpenMarket() {
    // The screen is shown before Reload because the refresh loop runs only while IsOpen is true.
    if (!IsOpen()) screens.Show(screen);
    Reload();
    if (client.Online()) ClaimInbox();
}

// A closed screen needs nothing here, since OpenMarket reloads each time.
void MarketScreen::OnOnlineChanged() {
    if (IsOpen()) Reload();
}

void MarketScreen::Reload() {
    // Every load starts from nothing, so an earlier visit's data never shows.
    marketInfo.reset();
    marketListings.clear();
    marketMeter->GetNode()->AnchorMax = {0, 1};
    marketStatus->Value = "";
    // Stopping the old loop first keeps a second visit from running two side by side. On the
    // offline path it stays stopped until a later Reload finds the client online.
    marketRefresher.Stop();
    if (!client.Online()) {
        marketPool->Value = "Market is offline";
        marketStatus->Value =
            "Players trade heroes, hero shards and upgrades for points on the online Market.\n" +
            client.Status() + (client.SignedIn() ? "" : ".\nSign in from Online & Settings.");
        RebuildMarketList();
        return;
    }
    marketPool->Value = "Loading the Market...";
    RefreshMarketData();
    marketRefresher = engine::Routines().Start(MarketAutoRefresh(), "market refresh");
}

// The two requests are independent and their replies may come in either order, so each handler
// works with whatever the other has stored so far.
void MarketScreen::RefreshMarketData() {
    market.GetMarketInfo(
        [this](const records::MarketInfo& info) { OnMarketInfo(info); },
        [this](const std::string& error) { ShowLoadFailure(error); });
    market.BrowseListings(
        [this](const std::vector<records::Listing>& listings) { OnListings(listings); },
        [this](const std::string& error) {
            // A server out of reach is on the header already.
            if (client.Online()) toast("Could not load listings: " + error, Palette::Coral);
        });
}

// Used for the header request only. The list stays as it is, and the next successful OnMarketInfo
// writes both header texts again.
void MarketScreen::ShowLoadFailure(const std::string& error) {
    // A server out of reach has put the offline screen up already.
    if (!client.Online()) return;
    // One state in the header: the loading line gives way to the reason, never stands above it.
    marketPool->Value = "Could not load the Market";
    marketStatus->Value = error;
}

engine::Routine MarketScreen::MarketAutoRefresh() {
    // The data every 15 s, the inbox every 30 s: first at 30 s after opening.
    int tick = 0;
    while (IsOpen()) {
        auto wait = engine::Seconds(RefreshSeconds, engine::TimeBase::Real);
        co_await wait;
        // Both states may have changed during the wait. Going back to the loop condition ends the
        // routine if the screen closed, while offline it just waits another round without
        // advancing the tick.
        if (!IsOpen() || !client.Online()) continue;
        if (tick % 2 == 1) ClaimInbox();
        ++tick;
        RefreshMarketData();
    }
}

// Runs in addition to the timed loop and leaves its tick alone, so the loop's own rhythm does not
// shift.
void MarketScreen::OnForeground() {
    if (!IsOpen() || !client.Online()) return;
    ClaimInbox();
    RefreshMarketData();
}

// The header is redrawn on every reply because that disturbs no input box; only the list has to
// pass the signature check.
void MarketScreen::OnMarketInfo(const records::MarketInfo& info) {
    marketInfo = info;
    UpdateMarketHeader();
    RedrawMarketIfChanged();
}

void MarketScreen::OnListings(const std::vector<records::Listing>& listings) {
    marketListings = listings;
    RedrawMarketIfChanged();
}

// ---- the signature that spares unchanged lists ----

std::string MarketScreen::MarketSignature() const {
    // Two listings in the Buy tab with 500 points start as "buy|500|a:2:30,b:1:45,", followed by
    // the asset values and the owned counts. A change to something that is not in this string does
    // not cause a redraw, so a new detail shown in a row must be added here too.
    std::string signature = marketTab + "|" + Text(save.points) + "|";
    for (const records::Listing& l : marketListings)
        signature += l.id + ":" + Text(l.Qty()) + ":" + Text(l.price) + ",";
    if (marketInfo)
        for (const records::AssetValue& v : marketInfo->values)
            signature += v.asset + "=" + Text(v.value) + "/" + Text(v.max) + ",";
    for (const std::string& id : MarketAssets::All()) signature += Text(MarketAssets::Count(save, id)) + ",";
    return signature;
}

// Compares against marketShown, which RebuildMarketList records, so the test is about what was
// last drawn and not what last arrived.
void MarketScreen::RedrawMarketIfChanged() {
    if (MarketSignature() == marketShown) return;
    if (PlayerMidTrade())
        marketRedrawPending = true;  // drawn once the player leaves the box or the Buy is given up
    else
        RebuildMarketList();
}

// The flag is cleared before the check, and the signature is compared afresh, so a change that has
// meanwhile been undone costs no rebuild. While the screen is closed the flag is kept.
void MarketScreen::MarketRedrawTick() {
    if (!marketRedrawPending || !IsOpen() || PlayerMidTrade()) return;
    marketRedrawPending = false;
    RedrawMarketIfChanged();
}

bool MarketScreen::PlayerMidTrade() const {
    return TypingInMarket() || rows.Confirming();
}

// Having an input field selected is not enough: the walk up through the parents must reach the
// market list, so a field elsewhere on the stage does not hold back redraws.
bool MarketScreen::TypingInMarket() const {
    const engine::ui::Node* selected = stage.Events().CurrentSelected();
    if (!selected || !selected->GetComponent<engine::ui::InputField>()) return false;
    for (const engine::ui::Node* node = selected; node; node = node->Parent())
        if (node == marketList) return true;
    return false;
}

// Rebuilds directly instead of waiting for the player to finish, so the dead row goes at once; the
// fetch then brings the server's current list.
void MarketScreen::DropStaleListing(const std::string& id) {
    std::erase_if(marketListings, [&id](const records::Listing& l) { return l.id == id; });
    RebuildMarketList();
    RefreshMarketData();
}

// ---- header ----

void MarketScreen::UpdateMarketHeader() {
    // Without a header record the loading, offline or failure text stays in place.
    if (!marketInfo) return;
    const records::MarketInfo& info = *marketInfo;
    marketPool->Value = "Trader Bonus pool: " + Grouped(info.pool) + " points";

    const double p = std::clamp(static_cast<double>(info.progress), 0.0, 1.0);
    marketMeter->GetNode()->AnchorMax = {static_cast<float>(p), 1};

    // A deadline already past counts as zero. Whole units are rounded down: 200000 seconds gives
    // "2 days", 86399 gives "23 hours", and anything under an hour gives "0 hours".
    const std::int64_t secs = std::max<std::int64_t>(0, info.next_payout_by - info.now);
    const std::string time = secs > 86399 ? Text(secs / 86400) + " days" : Text(secs / 3600) + " hours";

    // A rank of zero or less stands for a player who is not ranked.
    const std::string rank = info.my_rank <= 0
                                 ? "You are not ranked yet. Make a trade to join the race"
                                 : "Your trader rank: <b>#" + Text(info.my_rank) + "</b> of " +
                                       Text(info.traders) + " (tax paid " + Text(info.my_score) + ", " +
                                       Text(info.my_trades) + (info.my_trades == 1 ? " trade)" : " trades)");

    std::string payout;
    const records::LastPayout& last = info.last_payout;
    // The last payout's line, with its winners, is left out entirely when nothing was paid.
    if (last.paid > 0) {
        payout = "\nLast payout: " + Text(last.paid) + " points";
        for (const records::Winner& w : last.winners)
            payout += " · #" + Text(w.rank) + " " + w.name + " " + Text(w.amount);
        if (last.tier4_count > 0)
            payout += " · " + Text(last.tier4_count) + " more got " + Text(last.tier4_each);
    }

    marketStatus->Value = "Next payout " + Text(engine::RoundHalfEven(p * 100)) +
                          "% ready, at the latest in " + time + "\n" + rank +
                          "\nEvery trade pays 0.5% from buyer and seller into the pool" + payout;
}

int MarketScreen::MarketValue(const std::string& asset) const {
    const records::AssetValue* entry = ValueEntry(asset);
    return entry ? entry->value : 0;
}

int MarketScreen::MarketMax(const std::string& asset) const {
    const records::AssetValue* entry = ValueEntry(asset);
    return entry ? entry->max : 0;
}

// The pointer leads into marketInfo, so it must not be kept past the next header reply or Reload.
// It is null both before the record arrives and for an asset the record does not list.
const records::AssetValue* MarketScreen::ValueEntry(const std::string& asset) const {
    if (!marketInfo) return nullptr;
    for (const records::AssetValue& v : marketInfo->values)
        if (v.asset == asset) return &v;
    return nullptr;
}

// ---- the list ----

void MarketScreen::SelectTab(const std::string& tab) {
    marketTab = tab;
    RebuildMarketList();
}

void MarketScreen::RebuildMarketList() {
    // Recorded from the same data the rows are about to be drawn from, so a later reply with equal
    // content is skipped. Any held-back redraw is covered by this rebuild as well.
    marketShown = MarketSignature();
    marketRedrawPending = false;
    for (int i = 0; i < marketList->ChildCount(); ++i) marketList->Child(i)->Destroy();
    TintTabs();
    if (!client.Online()) {
        MarketNote("You can trade once you are online.");
        return;
    }
    if (marketTab == "buy")
        BuyList();
    else if (marketTab == "sell")
        SellList();
    else
        MineList();
}

void MarketScreen::TintTabs() {
    auto tint = [this](const UIKit::ButtonRef& tab, const char* name, presentation::Color color) {
        tab.Background->Color = marketTab == name ? color : Palette::Lighten(color, 0.5f);
    };
    tint(marketBuyTab, "buy", Palette::Sky);
    tint(marketSellTab, "sell", Palette::GoldDeep);
    // Any tab other than buy and sell shows the player's own listings.
    marketMineTab.Background->Color =
        marketTab != "buy" && marketTab != "sell" ? Palette::Grape : Palette::Lighten(Palette::Grape, 0.5f);
}

// The flag follows rows actually drawn, not the size of the listings, so a market holding only the
// player's own items still shows the note.
void MarketScreen::BuyList() {
    bool any = false;
    for (const records::Listing& listing : marketListings) {
        if (listing.mine) continue;
        any = true;
        rows.BuyRow(marketList, listing);
    }
    if (!any) MarketNote("Nothing for sale right now. Check back soon, or list your own items in Sell.");
}

// Draws from the same fetched listings as BuyList with the opposite filter, so each listing
// appears in exactly one of the two tabs.
void MarketScreen::MineList() {
    bool any = false;
    for (const records::Listing& listing : marketListings) {
        if (!listing.mine) continue;
        any = true;
        rows.MineRow(marketList, listing);
    }
    if (!any) MarketNote("You have no items on sale.");
}

// The balance in this note is one reason the signature includes the save's points.
void MarketScreen::SellList() {
    MarketNote(
        "You have " + Text(save.points) +
        " points. Set a price for each item and how many to sell. When they sell you get the price minus "
        "0.5% trade tax.");
    bool any = false;
    for (const std::string& id : MarketAssets::All()) {
        if (MarketAssets::Count(save, id) <= 0) continue;
        any = true;
        rows.SellRow(marketList, id);
    }
    if (!any)
        MarketNote(
            "You have nothing to sell yet. Buy heroes and upgrades in the Shop, or win hero shards from "
            "Warlords "
            "and victories.");
}

// The height is set on the node and as the preferred height, so the list's layout has a size to
// reserve for the note.
void MarketScreen::MarketNote(const std::string& text) {
    auto* note =
        UIKit::Text("Note", marketList, text, 28, Palette::InkSoft, TextAnchor::MiddleCenter, false, false);
    note->GetNode()->SizeDelta = {0, NoteHeight};
    note->GetNode()->AddComponent<engine::ui::LayoutElement>()->PreferredHeight = NoteHeight;
}

// ---- the inbox ----

void MarketScreen::ClaimInbox() {
    // A failed claim changes nothing and shows nothing: the next claim collects the items.
    market.ClaimInbox([this](const std::vector<records::InboxItem>& items) { ShowInbox(items); }, nullptr);
}

void MarketScreen::ShowInbox(const std::vector<records::InboxItem>& items) {
    // An empty inbox is the usual quiet case for the timed claims: no save, no sound and no toast.
    if (items.empty()) return;
    std::int64_t sum = 0;
    for (const records::InboxItem& item : items) {
        sum += item.points;
        // An item can carry points, an asset or both, so the two are credited separately.
        if (!item.asset.empty()) MarketAssets::Add(save, item.asset);
    }
    // Added in 64 bits and then clamped, so a balance of 2147483000 plus 1000 stops at 2147483647
    // instead of overflowing, and a negative total stops at 0.
    save.points = static_cast<int>(std::clamp<std::int64_t>(std::int64_t{save.points} + sum, 0, INT_MAX));
    // Points and assets are both in the save before it is written, and the local write comes
    // before the calls on the cloud sync.
    save.Save();
    sync.CloudSave();
    sync.SubmitRun();
    Sfx::Play(Sfx::Kind::Coin, 0.5f);
    toast(items.size() == 1
              ? items.front().note + ": +" + Text(sum) + " points"
              : Text(static_cast<std::int64_t>(items.size())) + " Market payments: +" + Text(sum) + " points",
          Palette::GoldDeep);
    // The reply may come after the player has left the screen; the items are credited either way,
    // and only the drawing depends on it being open.
    if (IsOpen()) {
        UpdateMarketHeader();
        RebuildMarketList();
    }
}

}  // namespace menus
