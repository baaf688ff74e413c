#pragma once
// The player Market: listings, trades, the 0.5% tax into the Trader Bonus pool, the price caps and the
// bonus payouts. Every trade, take-back, cap removal and payout is one storage transaction.
#include <cstdint>
#include <map>
#include <string>

#include "engine/clock.h"
#include "records/market_records.h"
#include "records/social_records.h"
#include "server/core/api_error.h"
#include "server/core/caller.h"
#include "server/storage/social_storage.h"

namespace server {

struct MarketRules {
    int valueDays = 7;         // an asset's market value: its mean sale price over these days
    int periodDays = 7;        // a bonus period lasts at most this long
    int payoutTarget = 10000;  // a pool this large is paid out before the period ends
    int payoutPercent = 50;    // share of the pool paid at a payout
    int firstPercent = 40;     // shares of the payout: 1st, 2nd, 3rd, and the rest of the top 10% together
    int secondPercent = 25;
    int thirdPercent = 15;
    int restPercent = 20;
    int sellerListings = 50;  // listings one seller may have at once
    int browseLimit = 500;    // other players' listings in one browse answer
    int maxQuantity = 10000;  // items in one listing or one buy
};

// Per asset: its market value and the highest price accepted (0: none known, no limit).
using PriceList = std::map<std::string, records::AssetValue>;

class Market {
  public:
    static constexpr int MaxPrice = records::MarketMaxPrice;

    Market(SocialStorage& storage, MarketRules rules, const engine::Clock& clock);

    Result<records::MarketInfo> Info(const Caller& caller);
    Result<records::ListingResult> Browse(const Caller& caller);
    Result<bool> List(const Caller& caller, const records::ListRequest& request);
    Result<records::TradeResult> Buy(const Caller& caller, const records::BuyRequest& request);
    Result<records::TradeResult> Cancel(const Caller& caller, const records::IdRequest& request);
    // Takes listings above a lowered cap off sale and pays the bonus when it is due.
    void Maintain();

    PriceList Prices(SocialTx& tx, std::int64_t now) const;

  private:
    struct Period {
        int number = 1;
        std::int64_t started = 0;
        std::int64_t pool = 0;
    };
    Period ReadPeriod(SocialTx& tx, std::int64_t now) const;
    void WritePeriod(SocialTx& tx, const Period& period) const;
    std::int64_t PayoutBy(const Period& period) const;
    void PayOutIfDue(SocialTx& tx, std::int64_t now) const;
    void LiftOverCap(SocialTx& tx, std::int64_t now) const;
    std::optional<ApiError> QuantityRefusal(int qty) const;
    std::int64_t Now() const { return engine::UnixSeconds(clock_.Now()); }

    SocialStorage& storage_;
    MarketRules rules_;
    const engine::Clock& clock_;
};

}  // namespace server
