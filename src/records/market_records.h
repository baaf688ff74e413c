#pragma once
// The records of the Market and inbox functions, shared by the server and the game's online client.
// Keys are the field names, written in declaration order.
#include <cstdint>
#include <string>
#include <vector>

#include "records/json_io.h"

namespace records {

// The highest price per item a listing may ask; the game checks it before sending, the server again.
inline constexpr int MarketMaxPrice = 1'000'000;

// Payload of `market_list`: price is per item, 1 to MarketMaxPrice.
struct ListRequest {
    std::string asset;
    int price = 0;
    int qty = 0;
};

// Payload of `market_buy`.
struct BuyRequest {
    std::string id;
    int qty = 0;
};

// Market value per item and the highest price accepted; 0 or less: none known / no limit.
struct AssetValue {
    std::string asset;
    int value = 0;
    int max = 0;
};

struct Winner {
    std::string name;
    int rank = 0;
    int amount = 0;
};

struct LastPayout {
    int period = 0;
    int paid = 0;
    int tier4_count = 0;
    int tier4_each = 0;
    std::vector<Winner> winners;
};

// Reply of `market_info`.
struct MarketInfo {
    int pool = 0;
    int target = 0;
    int period = 0;
    int traders = 0;
    int my_score = 0;
    int my_trades = 0;
    std::int64_t my_rank = 0;
    std::int64_t next_payout_by = 0;
    std::int64_t now = 0;
    float progress = 0;
    std::vector<AssetValue> values;
    LastPayout last_payout;
};

struct Listing {
    std::string id;
    std::string asset;
    int price = 0;
    int qty = 0;
    std::string seller;
    bool mine = false;
    // Listings without a quantity count as one item.
    int Qty() const { return qty < 2 ? 1 : qty; }
};

// Reply of `market_browse`.
struct ListingResult {
    std::vector<Listing> listings;
};

// Reply of `market_buy` and `market_cancel`: price is the total of the items, tax excluded.
struct TradeResult {
    std::string asset;
    int price = 0;
    int tax = 0;
    int qty = 0;
    int Qty() const { return qty < 2 ? 1 : qty; }
};

// What the server owes a player: points, and one item of `asset` when it is not empty.
struct InboxItem {
    int points = 0;
    std::string asset;
    std::string note;
};

// Reply of `inbox_claim`.
struct InboxResult {
    std::vector<InboxItem> items;
};

#define BRAKMOOR_MARKET_RECORD(Type)              \
    void to_json(Json& json, const Type& record); \
    void from_json(const Json& json, Type& record);
BRAKMOOR_MARKET_RECORD(ListRequest)
BRAKMOOR_MARKET_RECORD(BuyRequest)
BRAKMOOR_MARKET_RECORD(AssetValue)
BRAKMOOR_MARKET_RECORD(Winner)
BRAKMOOR_MARKET_RECORD(LastPayout)
BRAKMOOR_MARKET_RECORD(MarketInfo)
BRAKMOOR_MARKET_RECORD(Listing)
BRAKMOOR_MARKET_RECORD(ListingResult)
BRAKMOOR_MARKET_RECORD(TradeResult)
BRAKMOOR_MARKET_RECORD(InboxItem)
BRAKMOOR_MARKET_RECORD(InboxResult)
#undef BRAKMOOR_MARKET_RECORD

}  // namespace records
