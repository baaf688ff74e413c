/*
 * Converts the Market and inbox records to and from JSON, one field table per record. Records that
 * hold others, such as MarketInfo with its values and last payout, rely on the inner records' own
 * conversions.
 */
#include "records/market_records.h"

#include "records/record_fields.h"

namespace records {

// The member name is also the wire key, so renaming a member changes the format for both server
// and client. Quantities travel as stored: a Listing with qty 0 is sent as 0, and Qty() turns it
// into 1 for the reader.
RECORD_JSON(ListRequest, RECORD_FIELD(asset), RECORD_FIELD(price), RECORD_FIELD(qty))
RECORD_JSON(BuyRequest, RECORD_FIELD(id), RECORD_FIELD(qty))
RECORD_JSON(AssetValue, RECORD_FIELD(asset), RECORD_FIELD(value), RECORD_FIELD(max))
RECORD_JSON(Winner, RECORD_FIELD(name), RECORD_FIELD(rank), RECORD_FIELD(amount))
RECORD_JSON(LastPayout, RECORD_FIELD(period), RECORD_FIELD(paid), RECORD_FIELD(tier4_count),
            RECORD_FIELD(tier4_each), RECORD_FIELD(winners))
RECORD_JSON(MarketInfo, RECORD_FIELD(pool), RECORD_FIELD(target), RECORD_FIELD(period), RECORD_FIELD(traders),
            RECORD_FIELD(my_score), RECORD_FIELD(my_trades), RECORD_FIELD(my_rank),
            RECORD_FIELD(next_payout_by), RECORD_FIELD(now), RECORD_FIELD(progress), RECORD_FIELD(values),
            RECORD_FIELD(last_payout))
RECORD_JSON(Listing, RECORD_FIELD(id), RECORD_FIELD(asset), RECORD_FIELD(price), RECORD_FIELD(qty),
            RECORD_FIELD(seller), RECORD_FIELD(mine))
RECORD_JSON(ListingResult, RECORD_FIELD(listings))
RECORD_JSON(TradeResult, RECORD_FIELD(asset), RECORD_FIELD(price), RECORD_FIELD(tax), RECORD_FIELD(qty))
RECORD_JSON(InboxItem, RECORD_FIELD(points), RECORD_FIELD(asset), RECORD_FIELD(note))
RECORD_JSON(InboxResult, RECORD_FIELD(items))

}  // namespace records
