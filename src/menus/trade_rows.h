#pragma once
#include <functional>
#include <memory>
#include <string>

#include "battle/game_controller.h"
#include "engine/ui/input_field.h"
#include "engine/ui/node.h"
#include "engine/ui/text.h"
#include "online/cloud_sync.h"
#include "online/market.h"
#include "presentation/palette.h"
#include "presentation/ui_kit.h"
#include "progression/save_data.h"
#include "records/market_records.h"

namespace menus {

// The taller row of the Market's buy and sell rows, 250 high: icon, title, description, and a button
// on the right without a click handler yet.
struct TradeRowParts {
    engine::ui::Image* Row = nullptr;
    presentation::UIKit::ButtonRef Button;
};
TradeRowParts TradeRow(engine::ui::Node* list, const std::string& title, const std::string& desc,
                       const std::string& asset, const std::string& btnLabel, presentation::Color btnColor);

// A labelled whole-number box at x along the bottom of a trade row, at most 7 characters, named after
// its label and showing the one-word `hint` while empty; `labelOut` receives the label text.
engine::ui::InputField* NumberBox(engine::ui::Node* row, const std::string& label, const std::string& hint,
                                  const std::string& value, float x, float width,
                                  engine::ui::Text** labelOut = nullptr);

// The whole number the field's text reads as (an optional sign and decimal digits), else fallback.
int ReadInt(const engine::ui::InputField* field, int fallback);

// What the rows reach on the Market screen.
struct TradeLinks {
    std::function<int(const std::string&asset)> MarketValue, MarketMax;
    std::function<void(const std::string& id)> DropStaleListing;
    std::function<void()> RefreshMarketData;
    std::function<void()> ClaimInbox;
    std::function<void(const std::string& message, presentation::Color color)> Toast;
};

// The rows that carry the trades. Each row checks its input before anything is sent, changes the
// local save only as the server's answer says (listed items leave the save first and come back if the
// listing fails), and after every successful trade saves, syncs and refreshes the Market. A row's own
// state lives with its nodes and goes when the list is rebuilt.
class TradeRows {
  public:
    static constexpr int MaxPrice = records::MarketMaxPrice;

    TradeRows(battle::GameController& game, progression::SaveData& save, online::Market& market, online::CloudSync& sync,
              TradeLinks links);

    // Another player's listing: quantity box and a two-tap Buy / Confirm button.
    void BuyRow(engine::ui::Node* list, const records::Listing& listing);
    // An asset the player owns: price box with the live cap check, quantity box, "Put on sale".
    void SellRow(engine::ui::Node* list, const std::string& asset);
    // The player's own listing, to take back.
    void MineRow(engine::ui::Node* list, const records::Listing& listing);
    // A Buy tapped once waits for its Confirm: redrawing the list now would silently undo that tap.
    bool Confirming() const;

  private:
    struct BuyState;
    struct SellState;
    void LabelBuy(BuyState& state);
    void TapBuy(const std::shared_ptr<BuyState>& state);
    void TapSell(const std::shared_ptr<SellState>& state);
    void TakeBack(const records::Listing& listing, presentation::UIKit::ButtonRef button);
    // The common end of every successful trade: store, sync, recompute the battle rules, refresh.
    void AfterTrade();
    void Toast(const std::string& message, presentation::Color color);

    battle::GameController& game;
    progression::SaveData& save;
    online::Market& market;
    online::CloudSync& sync;
    TradeLinks links;
    std::weak_ptr<BuyState> armedBuy;  // gone with its row
};

}  // namespace menus
