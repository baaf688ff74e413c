/*
 * Runs the market and inbox calls as routines and repeats their confirmed effects on the agreed
 * copy of the save. The two queries only pass on what they read; listing, buying, cancelling and
 * claiming change the agreed copy in their success callbacks, before onOk runs, so onOk can rely
 * on it being up to date. A failed call goes to onFail and leaves that copy as it was.
 */
#include "online/market.h"

#include <algorithm>
#include <climits>

#include "online/nakama_call.h"
#include "progression/market_assets.h"
#include "records/market_records.h"
#include "records/social_records.h"

namespace online {

using progression::MarketAssets;
using progression::SaveData;
using records::ToJsonText;

namespace {

// Adds in 64 bits and then clamps to 0..INT_MAX, so neither a large credit nor a large charge can
// wrap the int balance: 50 points with -80 added become 0, not -30.
void AddPoints(SaveData& save, std::int64_t points) {
    save.points = static_cast<int>(std::clamp<std::int64_t>(std::int64_t{save.points} + points, 0, INT_MAX));
}

}  // namespace

// The wrapper around onOk lets a caller pass an empty one; calling an empty std::function would
// throw.
void Market::GetMarketInfo(std::function<void(const records::MarketInfo&)> onOk, TextFn onFail) {
    routines.Start(client.CallRoutine<records::MarketInfo>(
                       "market_info", "{}",
                       [onOk = std::move(onOk)](const records::MarketInfo& info) {
                           if (onOk) onOk(info);
                       },
                       std::move(onFail)),
                   "market_info");
}

void Market::BrowseListings(std::function<void(const std::vector<records::Listing>&)> onOk, TextFn onFail) {
    routines.Start(client.CallRoutine<records::ListingResult>(
                       "market_browse", "{}",
                       [onOk = std::move(onOk)](const records::ListingResult& result) {
                           if (onOk) onOk(result.listings);
                       },
                       std::move(onFail)),
                   "market_browse");
}

void Market::ListAsset(const std::string& asset, int price, int qty, std::function<void()> onOk,
                       TextFn onFail) {
    // The reply's text is not used: the asset and quantity to take away are those of the request,
    // hence their capture by value until the answer comes.
    routines.Start(client.RpcRoutine(
                       "market_list", ToJsonText(records::ListRequest{asset, price, qty}),
                       [this, asset, qty, onOk = std::move(onOk)](const std::string&) {
                           // The inner lambda holds references to this callback's captures, so it
                           // must run before ApplyToAgreed returns. Items go one at a time; a qty
                           // of 0 or less removes none.
                           copies.ApplyToAgreed([&](SaveData& save) {
                               for (int i = 0; i < qty; ++i) MarketAssets::Remove(save, asset);
                           });
                           if (onOk) onOk();
                       },
                       std::move(onFail)),
                   "market_list");
}

void Market::BuyListing(const std::string& id, int qty, std::function<void(const records::TradeResult&)> onOk,
                        TextFn onFail) {
    routines.Start(client.CallRoutine<records::TradeResult>(
                       "market_buy", ToJsonText(records::BuyRequest{id, qty}),
                       [this, onOk = std::move(onOk)](const records::TradeResult& result) {
                           copies.ApplyToAgreed([&](SaveData& save) {
                               // The price is taken as the whole charge and not multiplied by
                               // Qty(): a price of 100 with a tax of 5 takes 105 points. Widening
                               // the price first keeps the sum from overflowing an int.
                               AddPoints(save, -(std::int64_t{result.price} + result.tax));
                               MarketAssets::Add(save, result.asset, result.Qty());
                           });
                           if (onOk) onOk(result);
                       },
                       std::move(onFail)),
                   "market_buy");
}

void Market::CancelListing(const std::string& id, std::function<void(const records::TradeResult&)> onOk,
                           TextFn onFail) {
    routines.Start(client.CallRoutine<records::TradeResult>(
                       "market_cancel", ToJsonText(records::IdRequest{id}),
                       [this, onOk = std::move(onOk)](const records::TradeResult& result) {
                           // What comes back is read from the server's result, since the caller
                           // gives only an id. No points move here.
                           copies.ApplyToAgreed(
                               [&](SaveData& save) { MarketAssets::Add(save, result.asset, result.Qty()); });
                           if (onOk) onOk(result);
                       },
                       std::move(onFail)),
                   "market_cancel");
}

void Market::ClaimInbox(std::function<void(const std::vector<records::InboxItem>&)> onOk, TextFn onFail) {
    routines.Start(client.CallRoutine<records::InboxResult>(
                       "inbox_claim", "{}",
                       [this, onOk = std::move(onOk)](const records::InboxResult& result) {
                           // An empty inbox leaves the agreed copy untouched, yet onOk still runs,
                           // with an empty list.
                           if (!result.items.empty())
                               copies.ApplyToAgreed([&](SaveData& save) {
                                   for (const records::InboxItem& item : result.items) {
                                       // An item may bring points, an asset or both. The balance
                                       // is clamped after each item, not once for the total.
                                       AddPoints(save, item.points);
                                       if (!item.asset.empty()) MarketAssets::Add(save, item.asset);
                                   }
                               });
                           if (onOk) onOk(result.items);
                       },
                       std::move(onFail)),
                   "inbox_claim");
}

}  // namespace online
