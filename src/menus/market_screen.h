#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "battle/game_controller.h"
#include "engine/routine.h"
#include "engine/ui/graphic.h"
#include "engine/ui/stage.h"
#include "engine/ui/text.h"
#include "menus/trade_rows.h"
#include "online/cloud_sync.h"
#include "online/market.h"
#include "online/nakama_client.h"
#include "presentation/palette.h"
#include "presentation/screens/screen_framework.h"
#include "presentation/ui_kit.h"
#include "progression/save_data.h"
#include "records/market_records.h"

namespace menus {

// The player Market: the Trader Bonus header with its payout meter, and one of three lists (other
// players' listings to buy, the player's items to put on sale, the player's own listings to take back).
// While open it refreshes itself every 15 s; a signature of everything the list shows decides whether
// the list is rebuilt, so a refresh never throws away a box the player is typing in. It also collects
// the server inbox, for every screen that asks.
class MarketScreen {
  public:
    using ToastFn = std::function<void(const std::string& message, presentation::Color color)>;

    static constexpr double RefreshSeconds = 15;

    MarketScreen(presentation::ScreenFramework& screens, engine::ui::Stage& stage,
                 battle::GameController& game, progression::SaveData& save, online::Market& market, online::CloudSync& sync, const online::NakamaClient& client,
                 ToastFn toast);
    ~MarketScreen();
    MarketScreen(const MarketScreen&) = delete;

    // The title's Market button: shows the screen from empty data and fetches it.
    void OpenMarket();
    // The server stopped answering or answers again: an open Market shows it and loads again.
    void OnOnlineChanged();
    // Fetches the header record and the listings at once; each arrival goes through the signature.
    void RefreshMarketData();
    // Collects the server inbox into the save; a failed claim is silent.
    void ClaimInbox();
    // Every frame: a change held back while the player typed is drawn once the typing stops.
    void MarketRedrawTick();
    // Back from the background while the screen is open and online: claim and refresh.
    void OnForeground();

    // The replies of RefreshMarketData.
    void OnMarketInfo(const records::MarketInfo& info);
    void OnListings(const std::vector<records::Listing>& listings);

    std::string MarketSignature() const;
    void RedrawMarketIfChanged();
    // Forgets a listing the server no longer has, rebuilds and fetches again.
    void DropStaleListing(const std::string& id);
    void UpdateMarketHeader();
    void RebuildMarketList();
    // The market value and the highest price of an asset; 0 when none is known.
    int MarketValue(const std::string& asset) const;
    int MarketMax(const std::string& asset) const;
    bool PlayerMidTrade() const;
    bool TypingInMarket() const;
    // "buy", "sell" or "mine".
    void SelectTab(const std::string& tab);

    // ---- the parts, for the interface and tests ----
    presentation::Screen GetScreen() const { return screen; }
    bool IsOpen() const { return presentation::ScreenFramework::IsShown(screen); }
    engine::ui::Text* Pool() const { return marketPool; }
    engine::ui::Image* Meter() const { return marketMeter; }
    engine::ui::Text* Status() const { return marketStatus; }
    engine::ui::Node* List() const { return marketList; }
    const presentation::UIKit::ButtonRef& BuyTab() const { return marketBuyTab; }
    const presentation::UIKit::ButtonRef& SellTab() const { return marketSellTab; }
    const presentation::UIKit::ButtonRef& MineTab() const { return marketMineTab; }
    const std::string& Tab() const { return marketTab; }
    const std::vector<records::Listing>& Listings() const { return marketListings; }

  private:
    void Build();
    void BuildHeader(engine::ui::Node* panel);
    engine::Routine MarketAutoRefresh();
    void MarketNote(const std::string& text);
    // Empties the screen and loads it again, or shows why it cannot while offline.
    void Reload();
    void ShowLoadFailure(const std::string& error);
    void BuyList();
    void MineList();
    void SellList();
    void TintTabs();
    void ShowInbox(const std::vector<records::InboxItem>& items);
    // The asset's entry in the header record's values, if there is one.
    const records::AssetValue* ValueEntry(const std::string& asset) const;

    presentation::ScreenFramework& screens;
    engine::ui::Stage& stage;
    progression::SaveData& save;
    online::Market& market;
    online::CloudSync& sync;
    const online::NakamaClient& client;
    ToastFn toast;
    TradeRows rows;

    presentation::Screen screen = nullptr;
    engine::ui::Text* marketPool = nullptr;
    engine::ui::Image* marketMeter = nullptr;
    engine::ui::Text* marketStatus = nullptr;
    engine::ui::Node* marketList = nullptr;
    presentation::UIKit::ButtonRef marketBuyTab, marketSellTab, marketMineTab;
    std::string marketTab = "buy";
    std::optional<records::MarketInfo> marketInfo;
    std::vector<records::Listing> marketListings;
    engine::RoutineHandle marketRefresher;
    std::string marketShown;
    bool marketRedrawPending = false;
};

}  // namespace menus
