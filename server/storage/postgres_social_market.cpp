// The Market: listings, sales and the traders' tax scores.
#include "server/storage/postgres_social_tx.h"

namespace server {

namespace {

// Reads columns by position, so it must follow the order in LISTING_COLUMNS.
std::vector<ListingRow> ReadListings(const PgRows& q) {
    std::vector<ListingRow> rows;
    for (int r = 0; r < q.Count(); ++r)
        rows.push_back({q.Text(r, 0), q.Text(r, 1), q.Text(r, 2), q.Text(r, 3), static_cast<int>(q.Int(r, 4)),
                        static_cast<int>(q.Int(r, 5)), q.Int(r, 6)});
    return rows;
}

// A macro because the compiler joins it to the string literal written after it, which is also why
// it ends in a space. The seller's name comes from users at each read, so a listing shows the
// current one.
#define LISTING_COLUMNS                                                                                \
    "SELECT l.id, l.seller_id, u.display_name, l.asset, l.price, l.qty, l.created_at FROM listings l " \
    "JOIN users u ON u.id = l.seller_id "

}  // namespace

// OF l limits the lock to the listing; a plain FOR UPDATE would also lock the seller's joined
// users row.
std::optional<ListingRow> PostgresSocialTx::Listing(const std::string& id) {
    // Locked in a write: of two buyers of the last item, the second waits and then finds it gone.
    auto rows = ReadListings(writing_ ? db_.Query(LISTING_COLUMNS "WHERE l.id = $1 FOR UPDATE OF l", id)
                                      : db_.Query(LISTING_COLUMNS "WHERE l.id = $1", id));
    if (rows.empty()) return std::nullopt;
    return rows.front();
}

// An empty asset means the whole Market, grouped by asset. Within an asset the cheapest come
// first, and the older first at the same price.
std::vector<ListingRow> PostgresSocialTx::Listings(const std::string& asset) {
    // In a write (listings returned over the price cap) a listing taken back meanwhile drops out.
    if (writing_)
        return ReadListings(
            asset.empty()
                ? db_.Query(LISTING_COLUMNS "ORDER BY l.asset, l.price, l.created_at FOR UPDATE OF l")
                : db_.Query(LISTING_COLUMNS
                            "WHERE l.asset = $1 ORDER BY l.price, l.created_at FOR UPDATE OF l",
                            asset));
    return ReadListings(
        asset.empty()
            ? db_.Query(LISTING_COLUMNS "ORDER BY l.asset, l.price, l.created_at")
            : db_.Query(LISTING_COLUMNS "WHERE l.asset = $1 ORDER BY l.price, l.created_at", asset));
}

// The seller's row is locked before the count, so two writes that count and then add cannot both
// see 4 listings and both add a fifth.
int PostgresSocialTx::ListingCount(const std::string& sellerId) {
    LockPlayer(sellerId);
    return static_cast<int>(
        db_.Query("SELECT count(*) FROM listings WHERE seller_id = $1", sellerId).Int(0, 0));
}

// Adds up units, not listings: quantities of 3 and 5 give 8. SUM over no rows is NULL, which
// COALESCE turns into 0.
int PostgresSocialTx::ListedQuantity(const std::string& sellerId, const std::string& asset) {
    LockPlayer(sellerId);
    return static_cast<int>(
        db_.Query("SELECT COALESCE(SUM(qty), 0) FROM listings WHERE seller_id = $1 AND asset = $2", sellerId,
                  asset)
            .Int(0, 0));
}

void PostgresSocialTx::AddListing(const ListingRow& l) {
    db_.Query(
        "INSERT INTO listings (id, seller_id, asset, price, qty, created_at) VALUES ($1, $2, $3, $4, $5, $6)",
        l.id, l.sellerId, l.asset, l.price, l.qty, l.createdAt);
}

// Takes the quantity that remains, not the change: 2 sold out of 5 is passed as 3. At zero or
// below the row goes, so a sold-out listing is simply not found. Read the listing in the same
// write first, so that its lock covers the number this is worked out from.
void PostgresSocialTx::SetListingQuantity(const std::string& id, int qty) {
    if (qty <= 0)
        db_.Query("DELETE FROM listings WHERE id = $1", id);
    else
        db_.Query("UPDATE listings SET qty = $1 WHERE id = $2", qty, id);
}

void PostgresSocialTx::AddSale(const std::string& asset, int price, int qty, std::int64_t at) {
    db_.Query("INSERT INTO sales (asset, price, qty, at) VALUES ($1, $2, $3, $4)", asset, price, qty, at);
}

// Includes `from` but not `to`, so periods that follow each other never count a sale twice. Price
// is per unit: 2 sold at 10 and 3 at 20 total 5 units and 80 points. The cast comes before the
// multiplication because 50000 * 50000 is already too large for an INTEGER. Assets without a sale
// are absent from the map.
std::map<std::string, SalesTotal> PostgresSocialTx::Sales(std::int64_t from, std::int64_t to) {
    PgRows q = db_.Query(
        "SELECT asset, SUM(qty), SUM(price::bigint * qty) FROM sales WHERE at >= $1 AND at < $2 GROUP BY "
        "asset",
        from, to);
    std::map<std::string, SalesTotal> totals;
    for (int r = 0; r < q.Count(); ++r) totals[q.Text(r, 0)] = {q.Int(r, 1), q.Int(r, 2)};
    return totals;
}

// Each call counts as one trade. With 30 tax over 2 trades on record, a call with 5 makes it 35
// over 3. The database does the adding inside the statement, so no earlier read is needed.
void PostgresSocialTx::AddTraderTax(int period, const std::string& userId, std::int64_t tax,
                                    std::int64_t at) {
    db_.Query(
        "INSERT INTO trader_scores (period, user_id, tax, trades, last_at) VALUES ($1, $2, $3, 1, $4) "
        "ON CONFLICT (period, user_id) DO UPDATE SET tax = trader_scores.tax + excluded.tax, "
        "trades = trader_scores.trades + 1, last_at = excluded.last_at",
        period, userId, tax, at);
}

// Highest tax first; on equal tax the trader whose last trade was earlier ranks higher.
std::vector<TraderRow> PostgresSocialTx::Traders(int period) {
    PgRows q = db_.Query(
        "SELECT t.user_id, u.display_name, t.tax, t.trades FROM trader_scores t JOIN users u ON u.id = "
        "t.user_id "
        "WHERE t.period = $1 ORDER BY t.tax DESC, t.last_at",
        period);
    std::vector<TraderRow> rows;
    for (int r = 0; r < q.Count(); ++r)
        rows.push_back({q.Text(r, 0), q.Text(r, 1), q.Int(r, 2), static_cast<int>(q.Int(r, 3))});
    return rows;
}

}  // namespace server
