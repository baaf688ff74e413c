#pragma once
// The Market and the inbox, as server functions with their records ("records/market_records.h").
// Each passes the server's failure text to onFail unchanged; offline they fail at once with the
// client's Status(). Each confirmed trade or claim changed the server's copy of the save: the agreed
// copy takes the same change, so a later settle does not count it as this device's own a second time.
#include <functional>
#include <string>
#include <vector>

#include "engine/routine.h"
#include "online/agreed_copies.h"
#include "online/nakama_client.h"

namespace records {
struct MarketInfo;
struct Listing;
struct TradeResult;
struct InboxItem;
}  // namespace records

namespace online {

class Market {
  public:
    using TextFn = std::function<void(const std::string&)>;

    Market(NakamaClient& client, AgreedCopies& copies) : client(client), copies(copies) {}

    void GetMarketInfo(std::function<void(const records::MarketInfo&)> onOk, TextFn onFail);
    // Every listing on sale, the player's own marked `mine`; an empty list when the reply holds none.
    void BrowseListings(std::function<void(const std::vector<records::Listing>&)> onOk, TextFn onFail);
    // Puts qty items of asset on sale at price points each (the caller has taken them out of the save).
    void ListAsset(const std::string& asset, int price, int qty, std::function<void()> onOk, TextFn onFail);
    void BuyListing(const std::string& id, int qty, std::function<void(const records::TradeResult&)> onOk,
                    TextFn onFail);
    // Takes the player's own listing off sale; the result names what comes back.
    void CancelListing(const std::string& id, std::function<void(const records::TradeResult&)> onOk,
                       TextFn onFail);
    // Collects what the server holds for the player (sales, returned items, bonuses); each item comes once.
    void ClaimInbox(std::function<void(const std::vector<records::InboxItem>&)> onOk, TextFn onFail);

  private:
    NakamaClient& client;
    AgreedCopies& copies;
    engine::RoutineGroup routines;
};

}  // namespace online
