/*
 * Runs a market where players sell items to each other for points, with a taxed pool that is paid
 * back to the busiest traders. Calls without a transaction of their own open one on the storage,
 * and the helpers work inside it, so saves, listings, inbox rows and the pool change together. An
 * item on sale has left its seller's save and lives in the listing until it is bought, cancelled
 * or lifted off. Each sale feeds both the price limits, worked out from recent sales, and the
 * current period's pool and trader tallies. A payout closes that period and opens the next.
 */
#include "server/social/market.h"

#include <algorithm>
#include <climits>

#include "engine/rounding.h"
#include "records/trade_tax.h"
#include "server/core/crypto.h"
#include "server/social/save_holdings.h"

namespace server {
namespace {

constexpr std::int64_t kDay = 86400;
const char* const kPeriodKey = "market_period";
const char* const kLastPayoutKey = "market_last_payout";

const ApiError kGone = Invalid("This listing was already sold or taken back");

// A comma goes before a digit when the digits left are a multiple of three: 1000000 has six left
// at index 1 and three at index 4, giving 1,000,000. Expects a number that is not negative, since
// a minus sign would be counted as a digit.
std::string Grouped(std::int64_t number) {
    std::string digits = std::to_string(number), out;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

int Clamped(std::int64_t value) {
    return static_cast<int>(std::clamp<std::int64_t>(value, 0, INT_MAX));
}

// The double remainder stays within 0 to 86399 for times before 1970 too: for -1 it is 86399, so
// the day starts at -86400 and not at 0.
std::int64_t DayStart(std::int64_t now) {
    return now - ((now % kDay) + kDay) % kDay;
}

// Mean price per item, rounded halves to even; 0 when nothing sold.
std::int64_t MeanPrice(const SalesTotal& sales) {
    // Dividing as a double keeps the fraction for the rounding: 5 points over 2 items is 2.5 and
    // gives 2, while 7 over 2 is 3.5 and gives 4.
    return sales.items > 0 ? engine::RoundHalfEven(static_cast<double>(sales.points) / sales.items) : 0;
}

std::string Ordinal(int rank) {
    switch (rank) {
        case 1:
            return "1st";
        case 2:
            return "2nd";
        case 3:
            return "3rd";
        default:
            return std::to_string(rank) + "th";
    }
}

}  // namespace

Market::Market(SocialStorage& storage, MarketRules rules, const engine::Clock& clock)
    : storage_(storage), rules_(rules), clock_(clock) {}

PriceList Market::Prices(SocialTx& tx, std::int64_t now) const {
    // The upper bound is one past now, so sales stamped with the current second count as well.
    auto recent = tx.Sales(now - rules_.valueDays * kDay, now + 1);
    std::int64_t today = DayStart(now);
    auto yesterday = tx.Sales(today - kDay, today);
    PriceList prices;
    for (const std::string& id : records::AllAssetIds()) {
        std::int64_t value = MeanPrice(recent[id]);
        // The cap follows the higher of the market value and the previous day's sale price.
        std::int64_t reference = std::max(value, MeanPrice(yesterday[id]));
        // The limit is a tenth above the reference, in whole points: 100 gives 110, but 5 gives 55
        // / 10 = 5. A limit of 0 means there is no sale to go by, and List and LiftOverCap then
        // apply none.
        std::int64_t cap =
            reference > 0 ? std::min<std::int64_t>(MaxPrice, std::max<std::int64_t>(1, reference * 11 / 10))
                          : 0;
        prices[id] = {id, static_cast<int>(value), static_cast<int>(cap)};
    }
    return prices;
}

// Reads without storing: until a period has been written, each call sees period 1 starting at its
// own now, with an empty pool. Text that does not parse is treated as an empty object.
Market::Period Market::ReadPeriod(SocialTx& tx, std::int64_t now) const {
    Period period{1, now, 0};
    if (auto text = tx.Meta(kPeriodKey)) {
        auto json = engine::ParseObject(*text).value_or(engine::Json::object());
        engine::ReadField(json, "number", period.number);
        engine::ReadField(json, "started", period.started);
        engine::ReadField(json, "pool", period.pool);
    }
    return period;
}

void Market::WritePeriod(SocialTx& tx, const Period& period) const {
    engine::Json json{{"number", period.number}, {"started", period.started}, {"pool", period.pool}};
    tx.SetMeta(kPeriodKey, json.dump());
}

std::int64_t Market::PayoutBy(const Period& period) const {
    return period.started + rules_.periodDays * kDay;
}

Result<records::MarketInfo> Market::Info(const Caller& caller) {
    std::int64_t now = Now();
    records::MarketInfo info;
    storage_.Read([&](SocialTx& tx) {
        Period period = ReadPeriod(tx, now);
        auto traders = tx.Traders(period.number);
        info.pool = static_cast<int>(period.pool);
        info.target = rules_.payoutTarget;
        info.period = period.number;
        info.traders = static_cast<int>(traders.size());
        // Rank is the position in the order storage returns the traders, the same order
        // PayOutIfDue pays by, so the rank shown matches the place that would be paid.
        for (size_t i = 0; i < traders.size(); ++i) {
            if (traders[i].userId != caller.userId) continue;
            info.my_score = static_cast<int>(traders[i].tax);
            info.my_trades = traders[i].trades;
            info.my_rank = static_cast<std::int64_t>(i + 1);
        }
        info.next_payout_by = PayoutBy(period);
        info.now = now;
        // The payout comes when the pool reaches its target or the period ends, whichever is first.
        double byPool = static_cast<double>(period.pool) / rules_.payoutTarget;
        // At least 1, so a period of zero days does not divide by zero. With 300 of 1000 points in
        // the pool and 6 of 10 days gone, progress is the larger share, 0.6.
        std::int64_t length = std::max<std::int64_t>(1, PayoutBy(period) - period.started);
        double byTime = static_cast<double>(now - period.started) / length;
        info.progress = static_cast<float>(std::clamp(std::max(byPool, byTime), 0.0, 1.0));
        for (auto& [id, value] : Prices(tx, now)) info.values.push_back(value);
        if (auto last = tx.Meta(kLastPayoutKey))
            info.last_payout =
                records::FromJsonText<records::LastPayout>(*last).value_or(records::LastPayout{});
    });
    return info;
}

Result<records::ListingResult> Market::Browse(const Caller& caller) {
    records::ListingResult result;
    storage_.Read([&](SocialTx& tx) {
        int others = 0;
        for (const ListingRow& row : tx.Listings()) {
            bool mine = row.sellerId == caller.userId;
            // The caller's own listings do not count towards the limit. The loop goes on past it
            // because more of them may follow.
            if (!mine && ++others > rules_.browseLimit) continue;
            result.listings.push_back({row.id, row.asset, row.price, row.qty, row.sellerName, mine});
        }
    });
    return result;
}

Result<bool> Market::List(const Caller& caller, const records::ListRequest& request) {
    records::AssetRef asset = records::ParseAssetId(request.asset);
    if (asset.kind == records::AssetKind::None) return Invalid("That item cannot be traded on the Market");
    if (request.price < 1 || request.price > MaxPrice)
        return Invalid("Enter a price from 1 to 1,000,000 points");
    if (auto refusal = QuantityRefusal(request.qty)) return *refusal;
    std::int64_t now = Now();
    auto error = storage_.Write([&](SocialTx& tx) -> std::optional<ApiError> {
        // Checked inside the transaction, because the limit depends on the sales stored at that
        // moment.
        int cap = Prices(tx, now)[request.asset].max;
        if (cap > 0 && request.price > cap)
            return Invalid("Not allowed: the highest price is " + std::to_string(cap) + " points");
        if (tx.ListingCount(caller.userId) >= rules_.sellerListings)
            return ApiError{
                Code::ResourceExhausted,
                "You can have at most " + std::to_string(rules_.sellerListings) + " listings at once"};
        auto save = tx.Save(caller.userId);
        if (!save) return ApiError{Code::FailedPrecondition, "You do not have this item"};
        SaveHoldings holdings(*save);
        // What is on sale already left the stored copy when it was listed.
        std::int64_t held = holdings.Count(asset);
        if (held <= 0) return ApiError{Code::FailedPrecondition, "You do not have this item"};
        // Take changes the save in memory only. PutSave stores it in the same transaction that
        // adds the listing, so the items are never both held and on sale.
        if (!holdings.Take(asset, request.qty))
            return ApiError{Code::FailedPrecondition, "Enter a quantity from 1 to " + std::to_string(held)};
        tx.PutSave(caller.userId, *save);
        tx.AddListing({RandomHex(16), caller.userId, "", request.asset, request.price, request.qty, now});
        return std::nullopt;
    });
    if (error) return *error;
    return true;
}

// Shared by List and Buy before they open a transaction. Without the lower bound, a negative
// quantity in Buy would make the cost negative and add points to the buyer.
std::optional<ApiError> Market::QuantityRefusal(int qty) const {
    if (qty < 1) return Invalid("Enter a quantity of at least 1");
    if (qty > rules_.maxQuantity) return Invalid("Enter a quantity from 1 to " + Grouped(rules_.maxQuantity));
    return std::nullopt;
}

Result<records::TradeResult> Market::Buy(const Caller& caller, const records::BuyRequest& request) {
    if (auto refusal = QuantityRefusal(request.qty)) return *refusal;
    std::int64_t now = Now();
    records::TradeResult result;
    auto error = storage_.Write([&](SocialTx& tx) -> std::optional<ApiError> {
        auto listing = tx.Listing(request.id);
        if (!listing) return kGone;
        if (listing->sellerId == caller.userId)
            return Invalid("That is your own listing. Take it back in My listings");
        if (request.qty > listing->qty)
            return ApiError{Code::FailedPrecondition,
                            "Only " + std::to_string(listing->qty) + " left in this listing"};
        // Widened before multiplying: 1,000,000 points times 3,000 items is 3,000,000,000, too
        // large for an int.
        std::int64_t total = static_cast<std::int64_t>(listing->price) * request.qty;
        // Both sides are taxed on the same total. If the tax on 1,000 were 50, the buyer would pay
        // 1,050, the seller would receive 950 and the pool would grow by 100.
        std::int64_t buyerTax = records::TradeTax(total), sellerTax = records::TradeTax(total);
        std::int64_t cost = total + buyerTax;
        // The buyer pays from the points its stored save holds.
        auto save = tx.Save(caller.userId);
        // The INT_MAX test also protects the narrowing casts below, since the total and each tax
        // are no larger than the cost.
        if (!save || cost > INT_MAX || SaveHoldings(*save).Points() < cost)
            return ApiError{Code::FailedPrecondition, "You need " + std::to_string(cost) + " points"};
        SaveHoldings holdings(*save);
        records::AssetRef asset = records::ParseAssetId(listing->asset);
        holdings.AddPoints(-cost);
        holdings.Give(asset, request.qty);
        tx.PutSave(caller.userId, *save);
        tx.SetListingQuantity(listing->id, listing->qty - request.qty);
        // The seller is paid through the inbox, so their save is not touched here. Proceeds of
        // zero leave no row.
        if (total - sellerTax > 0)
            tx.AddInbox(listing->sellerId, static_cast<int>(total - sellerTax), "", 0, "Market sale", now);
        Period period = ReadPeriod(tx, now);
        period.pool += buyerTax + sellerTax;
        WritePeriod(tx, period);
        tx.AddTraderTax(period.number, caller.userId, buyerTax, now);
        tx.AddTraderTax(period.number, listing->sellerId, sellerTax, now);
        tx.AddSale(listing->asset, listing->price, request.qty, now);
        // Comes after the pool, both tallies and the sale are written, so the trade that fills the
        // pool counts in the payout it sets off.
        PayOutIfDue(tx, now);
        // Assigned whole at the end, so a write that runs again leaves only the last attempt's
        // figures.
        result = {listing->asset, static_cast<int>(total), static_cast<int>(buyerTax), request.qty};
        return std::nullopt;
    });
    if (error) return *error;
    return result;
}

Result<records::TradeResult> Market::Cancel(const Caller& caller, const records::IdRequest& request) {
    records::TradeResult result;
    auto error = storage_.Write([&](SocialTx& tx) -> std::optional<ApiError> {
        auto listing = tx.Listing(request.id);
        if (!listing) return kGone;
        if (listing->sellerId != caller.userId)
            return ApiError{Code::PermissionDenied, "That is not your listing"};
        if (auto save = tx.Save(caller.userId)) {
            SaveHoldings(*save).Give(records::ParseAssetId(listing->asset), listing->qty);
            tx.PutSave(caller.userId, *save);
        }
        tx.SetListingQuantity(listing->id, 0);
        // No points move on a cancel. The total only reports what the returned items were listed
        // for, clamped because it may not fit an int.
        result = {listing->asset, Clamped(std::int64_t{listing->price} * listing->qty), 0, listing->qty};
        return std::nullopt;
    });
    if (error) return *error;
    return result;
}

// Buy pays out only when something sells, so this call is what ends a period on time when there is
// no trade.
void Market::Maintain() {
    std::int64_t now = Now();
    storage_.Write([&](SocialTx& tx) -> std::optional<ApiError> {
        LiftOverCap(tx, now);
        PayOutIfDue(tx, now);
        return std::nullopt;
    });
}

// A limit can fall after an item was listed, as sales change the mean. Listings priced exactly at
// the limit stay. The items return through the inbox, to be put on the save when claimed.
void Market::LiftOverCap(SocialTx& tx, std::int64_t now) const {
    PriceList prices = Prices(tx, now);
    for (const ListingRow& listing : tx.Listings()) {
        int cap = prices[listing.asset].max;
        if (cap <= 0 || listing.price <= cap) continue;
        tx.SetListingQuantity(listing.id, 0);
        tx.AddInbox(listing.sellerId, 0, listing.asset, listing.qty,
                    "Returned from the Market: above the price limit", now);
    }
}

void Market::PayOutIfDue(SocialTx& tx, std::int64_t now) const {
    Period period = ReadPeriod(tx, now);
    if (period.pool < rules_.payoutTarget && now < PayoutBy(period)) {
        // Storing the period fixes its start. Otherwise each read would start it afresh and its
        // end would never come.
        if (!tx.Meta(kPeriodKey)) WritePeriod(tx, period);  // the first period starts now
        return;
    }
    auto traders = tx.Traders(period.number);
    // Divisions here round down, and whatever they drop stays in the pool.
    std::int64_t share = period.pool * rules_.payoutPercent / 100;
    records::LastPayout payout{period.number, 0, 0, 0, {}};
    // Adds to paid exactly what was sent, which is the amount taken from the pool at the end.
    auto pay = [&](const TraderRow& trader, int rank, std::int64_t amount) {
        if (amount <= 0) return;
        tx.AddInbox(trader.userId, static_cast<int>(amount), "", 0, "Trader Bonus, " + Ordinal(rank) + " place",
                    now);
        payout.paid += static_cast<int>(amount);
    };
    const int topPercents[] = {rules_.firstPercent, rules_.secondPercent, rules_.thirdPercent};
    // With fewer than three traders, the parts of the empty places are not paid and stay in the
    // pool.
    for (int i = 0; i < 3 && i < static_cast<int>(traders.size()); ++i) {
        std::int64_t amount = share * topPercents[i] / 100;
        pay(traders[i], i + 1, amount);
        if (amount > 0) payout.winners.push_back({traders[i].name, i + 1, static_cast<int>(amount)});
    }
    // The rest of the top 10% share one part equally.
    int topTenth = static_cast<int>((traders.size() + 9) / 10);
    // The tenth is rounded up: 45 traders give 5, so ranks 4 and 5 share this part. Up to 30
    // traders give at most 3, which leaves nobody here.
    int rest = std::max(0, topTenth - 3);
    if (rest > 0) {
        std::int64_t each = share * rules_.restPercent / 100 / rest;
        for (int i = 3; i < 3 + rest; ++i) pay(traders[i], i + 1, each);
        if (each > 0) {
            payout.tier4_count = rest;
            payout.tier4_each = static_cast<int>(each);
        }
    }
    // When nobody was paid, the record of the previous payout is kept.
    if (payout.paid > 0) tx.SetMeta(kLastPayoutKey, records::ToJsonText(payout));
    // The unpaid remainder carries over, and the new number starts the trader tallies afresh.
    WritePeriod(tx, {period.number + 1, now, period.pool - payout.paid});
}

}  // namespace server
