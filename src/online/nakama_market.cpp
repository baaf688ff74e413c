// The Market and inbox server functions as typed calls.
#include "online/nakama_call.h"
#include "records/market_records.h"
#include "records/social_records.h"

namespace online {

using records::ToJsonText;

// Call turns the reply text into the record. An unreadable reply still counts as a success and
// gives onOk a default record, so onFail tells of failed calls, not of odd answers.
void NakamaService::GetMarketInfo(std::function<void(const records::MarketInfo&)> onOk, TextFn onFail) {
    Call<records::MarketInfo>(
        "market_info", "{}",
        [onOk = std::move(onOk)](const records::MarketInfo& info) {
            if (onOk) onOk(info);
        },
        std::move(onFail));
}

// The list is a reference into the result record and lives as long as the callback runs; copy it
// to keep it.
void NakamaService::BrowseListings(std::function<void(const std::vector<records::Listing>&)> onOk,
                                   TextFn onFail) {
    Call<records::ListingResult>(
        "market_browse", "{}",
        [onOk = std::move(onOk)](const records::ListingResult& result) {
            if (onOk) onOk(result.listings);
        },
        std::move(onFail));
}

// Uses CallRpc directly because the reply's content is not needed: onOk says that the call
// succeeded and nothing more.
void NakamaService::ListAsset(const std::string& asset, int price, int qty, std::function<void()> onOk,
                              TextFn onFail) {
    CallRpc(
        "market_list", ToJsonText(records::ListRequest{asset, price, qty}),
        [onOk = std::move(onOk)](const std::string&) {
            if (onOk) onOk();
        },
        std::move(onFail));
}

// The id and the quantity go out in one request record, and a refusal reaches onFail as text.
void NakamaService::BuyListing(const std::string& id, int qty,
                               std::function<void(const records::TradeResult&)> onOk, TextFn onFail) {
    Call<records::TradeResult>(
        "market_buy", ToJsonText(records::BuyRequest{id, qty}),
        [onOk = std::move(onOk)](const records::TradeResult& result) {
            if (onOk) onOk(result);
        },
        std::move(onFail));
}

void NakamaService::CancelListing(const std::string& id,
                                  std::function<void(const records::TradeResult&)> onOk, TextFn onFail) {
    Call<records::TradeResult>(
        "market_cancel", ToJsonText(records::IdRequest{id}),
        [onOk = std::move(onOk)](const records::TradeResult& result) {
            if (onOk) onOk(result);
        },
        std::move(onFail));
}

// As with the listings, the items must be copied if they are to outlast the callback.
void NakamaService::ClaimInbox(std::function<void(const std::vector<records::InboxItem>&)> onOk,
                               TextFn onFail) {
    Call<records::InboxResult>(
        "inbox_claim", "{}",
        [onOk = std::move(onOk)](const records::InboxResult& result) {
            if (onOk) onOk(result.items);
        },
        std::move(onFail));
}

}  // namespace online
