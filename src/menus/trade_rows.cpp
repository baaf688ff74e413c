/*
 * Builds the market's rows for buying, selling and taking back, and carries each tap through to
 * the server and back into the save. Buy and sell rows keep their boxes and button in a shared
 * state object owned by the row's own handlers, so it lasts as long as they do. A tap checks the
 * input, disables the button and sends the request; the answer then changes the save, and
 * AfterTrade stores and spreads the result. Selling differs: the items leave the save before the
 * request and return if it fails.
 */
#include "menus/trade_rows.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <memory>

#include "engine/ui/layout.h"
#include "menus/list_row.h"
#include "presentation/art.h"
#include "presentation/sfx.h"
#include "progression/market_assets.h"

namespace menus {

using engine::ui::InputField;
using engine::ui::TextAnchor;
using presentation::Art;
using presentation::Color;
using presentation::Palette;
using presentation::Sfx;
using presentation::UIKit;
using progression::MarketAssets;

namespace {

constexpr float TradeRowHeight = 250;
// What an emptied quantity box shows.
constexpr const char* QuantityHint = "how many";

// Sword leaves the switch and shares the final return, so a kind without a case of its own also
// gets an icon.
engine::ui::SpritePtr AssetIcon(const std::string& asset) {
    switch (MarketAssets::Icon(asset)) {
        case progression::IconKind::Crown:
            return Art::Crown();
        case progression::IconKind::Flag:
            return Art::Flag();
        case progression::IconKind::Shield:
            return Art::Shield();
        case progression::IconKind::Sword:
            break;
    }
    return Art::Sword();
}

std::string Text(std::int64_t number) {
    return std::to_string(number);
}

}  // namespace

// The button is made without a handler, because the buy and sell handlers need a state object that
// itself holds this button. The callers attach theirs once that state is filled.
TradeRowParts TradeRow(engine::ui::Node* list, const std::string& title, const std::string& desc,
                       const std::string& asset, const std::string& btnLabel, Color btnColor) {
    TradeRowParts parts;
    parts.Row = UIKit::Image("Row", list, Art::Rounded(),
                             Palette::Lighten(MarketAssets::Accent(asset), 0.82f), false);
    engine::ui::Node* node = parts.Row->GetNode();
    // The height is given to the node and to its layout element alike, so the list's layout asks
    // for the same 250 the contents are placed in.
    node->SizeDelta = {0, TradeRowHeight};
    node->AddComponent<engine::ui::LayoutElement>()->PreferredHeight = TradeRowHeight;

    auto* icon = UIKit::Image("Icon", node, AssetIcon(asset), {1, 1, 1, 1}, false);
    icon->PreserveAspect = true;
    UIKit::Place(icon->GetNode(), {0, 1}, {70, -70}, {90, 90});

    auto* titleText =
        UIKit::Text(ListRowTitle, node, title, 34, Palette::Ink, TextAnchor::UpperLeft, true, false);
    titleText->ResizeTextForBestFit = true;
    titleText->ResizeTextMinSize = 24;
    titleText->ResizeTextMaxSize = 34;
    // The insets leave the title 44 of the row's 250 (250 - 190 - 16) and the description 78,
    // keeping both above the number boxes and clear of the icon and the button.
    UIKit::Stretch(titleText->GetNode(), 140, 190, 290, 16);

    auto* descText = UIKit::Text(ListRowDescription, node, desc, 24, Palette::InkSoft, TextAnchor::UpperLeft,
                                 false, false);
    UIKit::Stretch(descText->GetNode(), 140, 112, 290, 60);

    parts.Button = UIKit::Button(btnLabel, node, btnColor, nullptr, 30);
    UIKit::Place(parts.Button.Background->GetNode(), {1, 0.5f}, {-145, 0}, {250, 130});
    return parts;
}

InputField* NumberBox(engine::ui::Node* row, const std::string& label, const std::string& hint,
                      const std::string& value, float x, float width, engine::ui::Text** labelOut) {
    auto* text = UIKit::Text("L", row, label, 22, Palette::InkSoft, TextAnchor::MiddleLeft, false, false);
    text->HorizontalOverflow = engine::ui::HorizontalWrapMode::Overflow;
    UIKit::Place(text->GetNode(), {0, 0}, {x, 100}, {width, 30});
    // Handed out only on request: the sell row rewrites and recolours its price label later, the
    // other boxes never do.
    if (labelOut) *labelOut = text;

    InputField* field = UIKit::Input(label, row, value, hint, 32);
    field->ContentType = engine::ui::ContentType::IntegerNumber;
    // Seven characters are just enough for 1000000, the highest price TapSell names, and keep any
    // typed number well inside an int.
    field->CharacterLimit = 7;
    // The label above says what goes in; the hint stays on one line in the narrow box, shrunk to fit
    // rather than wrapped and cut off at the bottom.
    auto* placeholder = static_cast<engine::ui::Text*>(field->Placeholder);
    placeholder->HorizontalOverflow = engine::ui::HorizontalWrapMode::Overflow;
    placeholder->ResizeTextForBestFit = true;
    placeholder->ResizeTextMinSize = 12;
    placeholder->ResizeTextMaxSize = 32;
    field->SetTextWithoutNotify(value);  // again, now under the content type and the limit
    UIKit::Place(field->GetNode(), {0, 0}, {x, 48}, {width, 70});
    return field;
}

// Gives the number only when the whole text is one; otherwise the fallback. "12" and "+12" give 12
// and "-5" gives -5, while an empty box, a lone sign or "12a" gives the fallback. Callers pick a
// fallback that suits them, such as 0 to make a range check fail.
int ReadInt(const InputField* field, int fallback) {
    std::string_view text = field->GetText();
    // from_chars takes a minus but no plus.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        // Without this, "+-5" would lose its plus and be read as -5.
        if (!text.empty() && text.front() == '-') return fallback;
    }
    int value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Both tests are needed: the error covers text without digits and numbers too large for an
    // int, the end pointer covers anything left over after the digits.
    return error == std::errc() && end == text.data() + text.size() ? value : fallback;
}

TradeRows::TradeRows(battle::GameController& game, progression::SaveData& save, online::Market& market, online::CloudSync& sync,
                     TradeLinks links)
    : game(game), save(save), market(market), sync(sync), links(std::move(links)) {}

// ---- buying ----

struct TradeRows::BuyState {
    // The row's own copy, so later taps do not depend on the list the caller passed in.
    records::Listing listing;
    InputField* box = nullptr;
    UIKit::ButtonRef button;
    bool armed = false;  // the next tap confirms
};

void TradeRows::BuyRow(engine::ui::Node* list, const records::Listing& listing) {
    const int qty = listing.Qty();
    const int value = links.MarketValue(listing.asset);
    std::string desc = "Seller: " + listing.seller + "  ·  " + Text(listing.price) + " pts each";
    if (value > 0) desc += "  ·  value " + Text(value);
    desc += '\n';
    desc += MarketAssets::Describe(listing.asset);
    TradeRowParts parts = TradeRow(list, MarketAssets::Name(listing.asset) + "  (" + Text(qty) + ")", desc,
                                   listing.asset, "", Palette::Sky);

    // Both handlers below share this state and keep it alive; armedBuy merely watches it.
    auto state = std::make_shared<BuyState>();
    state->listing = listing;
    state->button = parts.Button;
    state->box =
        NumberBox(parts.Row->GetNode(), "Quantity (max " + Text(qty) + ")", QuantityHint, "1", 230, 180);
    LabelBuy(*state);
    // Any edit cancels a pending confirmation.
    state->box->OnValueChanged.AddListener([this, state](const std::string&) { LabelBuy(*state); });
    parts.Button.Button->OnClick.AddListener([this, state] { TapBuy(state); });
}

// Shows the price for the quantity now in the box and puts the button back to its unconfirmed
// look. Input is bent into range for the preview only: with 5 for sale at 30 each, typing 9 shows
// 150 and an empty box shows 30.
void TradeRows::LabelBuy(BuyState& state) {
    const int qty = state.listing.Qty();
    // Held in 64 bits so that the multiplication below cannot overflow an int.
    const std::int64_t q = std::clamp(ReadInt(state.box, 1), 1, qty);
    const std::int64_t amount = q * state.listing.price;
    state.button.Label->Value =
        "Buy " + Text(amount) + "\n<size=22>+" + Text(MarketAssets::Tax(amount)) + " tax</size>";
    state.button.Background->Color = Palette::Sky;
    state.armed = false;
}

// Takes two taps to buy: the first arms the button and shows the total, the second sends the
// request. Quantity and points are checked on both, so points spent in between are noticed.
void TradeRows::TapBuy(const std::shared_ptr<BuyState>& state) {
    const records::Listing& listing = state->listing;
    const int qty = listing.Qty();
    // The fallback is 0 here, not 1 as in the label, so an empty box is refused instead of buying
    // one.
    const int q = ReadInt(state->box, 0);
    if (q < 1 || q > qty) {
        Toast("Enter a quantity from 1 to " + Text(qty), Palette::Coral);
        return;
    }
    const std::int64_t amount = std::int64_t{q} * listing.price;
    // The buyer pays the tax on top of the price; a seller has it taken off.
    const std::int64_t total = amount + MarketAssets::Tax(amount);
    if (save.points < total) {
        Toast("You need " + Text(total) + " points", Palette::Coral);
        return;
    }
    if (!state->armed) {
        state->armed = true;
        armedBuy = state;
        state->button.Label->Value = "Confirm\n<size=22>" + Text(total) + " pts</size>";
        state->button.Background->Color = Palette::Leaf;
        return;
    }
    state->armed = false;  // confirmed: the answer may redraw the list
    // Keeps further taps from sending the same purchase again while the answer is pending.
    state->button.Button->Interactable = false;
    const std::string id = listing.id;
    // The callbacks hold the id and not the row's state, so they still work if the row is gone by
    // then. Points are subtracted in 64 bits and stop at 0: 100 points less a price of 98 and a
    // tax of 5 leaves 0, not -3.
    market.BuyListing(
        id, q,
        [this](const records::TradeResult& r) {
            // The server's answer says what was bought and what it cost.
            save.points =
                static_cast<int>(std::max<std::int64_t>(0, std::int64_t{save.points} - r.price - r.tax));
            MarketAssets::Add(save, r.asset, r.Qty());
            // Comes after points and items are changed, because it stores the save as it stands.
            AfterTrade();
            Sfx::Play(Sfx::Kind::Coin, 0.5f);
            Toast("Bought " + Text(r.Qty()) + " x " + MarketAssets::Name(r.asset) + " for " + Text(r.price) +
                      " (+" + Text(r.tax) + " tax)",
                  Palette::Leaf);
        },
        [this, id](const std::string& text) {
            Toast(text, Palette::Coral);
            links.DropStaleListing(id);  // most likely sold or changed meanwhile
        });
}

// ---- selling ----

struct TradeRows::SellState {
    std::string asset;
    int max = 0;  // 0 or less: no cap
    InputField* priceBox = nullptr;
    engine::ui::Text* priceLabel = nullptr;
    std::string priceLabelText;
    InputField* qtyBox = nullptr;
    UIKit::ButtonRef button;

    // An empty or unreadable price counts as 0 and so is never over the cap.
    bool OverCap() const { return max > 0 && ReadInt(priceBox, 0) > max; }
    void NormalLabel() const {
        priceLabel->Value = priceLabelText;
        priceLabel->Color = Palette::InkSoft;
    }
};

void TradeRows::SellRow(engine::ui::Node* list, const std::string& asset) {
    const int have = MarketAssets::Count(save, asset);
    const int value = links.MarketValue(asset);
    auto state = std::make_shared<SellState>();
    state->asset = asset;
    state->max = links.MarketMax(asset);
    std::string desc = MarketAssets::Describe(asset);
    if (value > 0) desc += "\nMarket value " + Text(value) + " points each";
    TradeRowParts parts = TradeRow(list, MarketAssets::Name(asset) + "  (" + Text(have) + ")", desc, asset,
                                   "Put on sale", Palette::GoldDeep);
    state->button = parts.Button;

    const int max = state->max;
    state->priceLabelText = max <= 0 ? "Price each (points)" : "Price each (max " + Text(max) + ")";
    // Starts at the market value, lowered to the cap: value 120 with a cap of 100 gives 100.
    // Without a known value the box starts empty and shows its hint.
    const std::string initial = value <= 0 ? "" : Text(max > 0 && value > max ? max : value);
    state->priceBox = NumberBox(parts.Row->GetNode(), state->priceLabelText, "points", initial, 235, 190,
                                &state->priceLabel);
    state->qtyBox =
        NumberBox(parts.Row->GetNode(), "Quantity (max " + Text(have) + ")", QuantityHint, "1", 470, 160);

    SellState* s = state.get();  // the boxes' own handlers: they live no longer than the row's state
    // While typing, a price over the cap only changes the label; the text is left as it is so the
    // player can go on editing.
    state->priceBox->OnValueChanged.AddListener([s](const std::string&) {
        if (s->OverCap()) {
            s->priceLabel->Value = "not allowed";
            s->priceLabel->Color = Palette::Coral;
        } else {
            s->NormalLabel();
        }
    });
    state->priceBox->OnEndEdit.AddListener([s](const std::string&) {
        // Once editing ends the price is pulled down to the cap: 250 with a cap of 100 becomes
        // 100.
        if (s->OverCap()) s->priceBox->SetText(Text(s->max));
        s->NormalLabel();
    });
    parts.Button.Button->OnClick.AddListener([this, state] { TapSell(state); });
}

void TradeRows::TapSell(const std::shared_ptr<SellState>& state) {
    const int p = ReadInt(state->priceBox, 0);
    if (p < 1 || p > MaxPrice) {
        Toast("Enter a price from 1 to 1,000,000 points", Palette::Coral);
        return;
    }
    // Checked here as well, so the tap does not rely on the box having ended its edit first.
    if (state->max > 0 && p > state->max) {
        Toast("Not allowed: the highest price is " + Text(state->max) + " points", Palette::Coral);
        return;
    }
    const int q = ReadInt(state->qtyBox, 0);
    const std::string asset = state->asset;
    const int have = MarketAssets::Count(save, asset);  // the holding may have changed since the row was made
    if (have <= 0) {
        Toast("You do not have this item", Palette::Coral);
        return;
    }
    if (q < 1 || q > have) {
        Toast("Enter a quantity from 1 to " + Text(have), Palette::Coral);
        return;
    }
    // The items leave the save before the request and come back only if it fails.
    for (int i = 0; i < q; ++i) MarketAssets::Remove(save, asset);
    // Stored before the request, so the saved progress no longer holds items the server may put on
    // sale.
    save.Save();
    state->button.Button->Interactable = false;
    // The row may be rebuilt before the answer comes, so the failure callback keeps this reference
    // and tests it before touching the button.
    engine::ui::ComponentRef<engine::ui::Button> button(state->button.Button);
    market.ListAsset(
        asset, p, q,
        [this, p, q] {
            AfterTrade();
            // Widened first: 3,000 items at 1,000,000 each make 3,000,000,000, more than a 32-bit
            // int holds.
            const std::int64_t total = std::int64_t{p} * q;
            Toast(Text(q) + " on sale at " + Text(p) + " each. You get " +
                      Text(total - MarketAssets::Tax(total)) + " when all sell",
                  Palette::Leaf);
        },
        [this, asset, q, button](const std::string& text) {
            // Gives back exactly the q items taken out above.
            MarketAssets::Add(save, asset, q);
            save.Save();
            if (button) button->Interactable = true;
            Toast(text, Palette::Coral);
        });
}

// ---- taking back ----

void TradeRows::MineRow(engine::ui::Node* list, const records::Listing& listing) {
    const int qty = listing.Qty();
    const std::int64_t total = std::int64_t{listing.price} * qty;
    // Allocated before the row exists, because the click handler must capture the button that
    // ListRow returns only after receiving the handler. It is filled by the assignment, before any
    // tap can read it.
    auto button = std::make_shared<UIKit::ButtonRef>();
    *button = ListRow(list, MarketAssets::Name(listing.asset) + "  x" + Text(qty),
                      "On sale at " + Text(listing.price) + " each (" + Text(total) + " in all)\nYou get " +
                          Text(total - MarketAssets::Tax(total)) + " after the 0.5% trade tax",
                      MarketAssets::Accent(listing.asset), AssetIcon(listing.asset), "Take back",
                      Palette::Grape, [this, listing, button] { TakeBack(listing, *button); });
}

// Unlike selling, nothing in the save changes until the server confirms; the items and their
// number then come from its answer.
void TradeRows::TakeBack(const records::Listing& listing, UIKit::ButtonRef button) {
    button.Button->Interactable = false;
    const std::string id = listing.id;
    market.CancelListing(
        id,
        [this](const records::TradeResult& r) {
            MarketAssets::Add(save, r.asset, r.Qty());
            AfterTrade();
            Toast("Taken back: " + Text(r.Qty()) + " x " + MarketAssets::Name(r.asset), Palette::Leaf);
        },
        [this, id](const std::string& text) {
            // Recognised by the word "already" in the error text, so this depends on the wording.
            // Any other error is shown as it came.
            Toast(text.find("already") != std::string::npos
                      ? "This sale was already removed. Your items come back to you automatically"
                      : text,
                  Palette::Coral);
            links.DropStaleListing(id);
            links.ClaimInbox();  // returned items arrive through the inbox
        });
}

// True while the buy row armed last still waits for its second tap. Once that row's handlers are
// gone the weak pointer is empty and the answer is false.
bool TradeRows::Confirming() const {
    const auto state = armedBuy.lock();
    return state && state->armed;
}

// The common end of every successful trade. Callers change the save first; it is then stored
// locally before the cloud copy, the rules and the market data are brought up to date.
void TradeRows::AfterTrade() {
    save.Save();
    sync.CloudSave();
    sync.SubmitRun();
    game.RefreshRules();
    links.RefreshMarketData();
}

void TradeRows::Toast(const std::string& message, Color color) {
    // Without a Toast link the message is dropped.
    if (links.Toast) links.Toast(message, color);
}

}  // namespace menus
