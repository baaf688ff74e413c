// The Market: listings, sales and the traders' tax scores.
#include "server/storage/sqlite_social_tx.h"

namespace server {

namespace {

// Reads by position, so the order here must match LISTING_COLUMNS: a column added or moved there
// has to change here too.
ListingRow ReadListing(const Statement& row) {
    return {row.Text(0),
            row.Text(1),
            row.Text(2),
            row.Text(3),
            static_cast<int>(row.Int(4)),
            static_cast<int>(row.Int(5)),
            row.Int(6)};
}

// A macro, so each query joins into one literal at compile time, as Prepare's cache by address
// needs. The trailing space lets a WHERE or ORDER BY follow directly.
#define LISTING_COLUMNS                                                                                \
    "SELECT l.id, l.seller_id, u.display_name, l.asset, l.price, l.qty, l.created_at FROM listings l " \
    "JOIN users u ON u.id = l.seller_id "

}  // namespace

std::optional<ListingRow> SqliteSocialTx::Listing(const std::string& id) {
    Statement& q = db_.Prepare(LISTING_COLUMNS "WHERE l.id = ?").Bind(id);
    if (!StepOnce(q)) return std::nullopt;
    ListingRow row = ReadListing(q);
    Done(q);
    return row;
}

// An empty asset lists the whole Market grouped by asset. Within an asset the cheapest come first,
// and the older of two equal prices leads.
std::vector<ListingRow> SqliteSocialTx::Listings(const std::string& asset) {
    Statement& q =
        asset.empty()
            ? db_.Prepare(LISTING_COLUMNS "ORDER BY l.asset, l.price, l.created_at").Bind()
            : db_.Prepare(LISTING_COLUMNS "WHERE l.asset = ? ORDER BY l.price, l.created_at").Bind(asset);
    std::vector<ListingRow> rows;
    while (q.Step()) rows.push_back(ReadListing(q));
    return rows;
}

// Counts listings, not copies: one listing of 5 copies counts as 1.
int SqliteSocialTx::ListingCount(const std::string& sellerId) {
    Statement& q = db_.Prepare("SELECT count(*) FROM listings WHERE seller_id = ?").Bind(sellerId);
    StepOnce(q);
    int count = static_cast<int>(q.Int(0));
    Done(q);
    return count;
}

int SqliteSocialTx::ListedQuantity(const std::string& sellerId, const std::string& asset) {
    // SUM over no rows is NULL, which COALESCE turns into 0. Listings of 3 and 4 copies give 7.
    Statement& q = db_.Prepare("SELECT COALESCE(SUM(qty), 0) FROM listings WHERE seller_id = ? AND asset = ?")
                       .Bind(sellerId, asset);
    StepOnce(q);
    int qty = static_cast<int>(q.Int(0));
    Done(q);
    return qty;
}

// The seller's name is not stored; reads take it from users, so a renamed seller shows the new
// name. The seller must exist and the id be unused, or this throws.
void SqliteSocialTx::AddListing(const ListingRow& l) {
    db_.Prepare(
           "INSERT INTO listings (id, seller_id, asset, price, qty, created_at) VALUES (?, ?, ?, ?, ?, "
           "?)")
        .Bind(l.id, l.sellerId, l.asset, l.price, l.qty, l.createdAt)
        .Run();
}

// Takes the quantity that remains, not the change. Zero or less deletes the row, so no empty
// listing stays on sale; an unknown id changes nothing.
void SqliteSocialTx::SetListingQuantity(const std::string& id, int qty) {
    if (qty <= 0)
        db_.Prepare("DELETE FROM listings WHERE id = ?").Bind(id).Run();
    else
        db_.Prepare("UPDATE listings SET qty = ? WHERE id = ?").Bind(qty, id).Run();
}

// The price is for one copy, since Sales multiplies it by qty.
void SqliteSocialTx::AddSale(const std::string& asset, int price, int qty, std::int64_t at) {
    db_.Prepare("INSERT INTO sales (asset, price, qty, at) VALUES (?, ?, ?, ?)")
        .Bind(asset, price, qty, at)
        .Run();
}

// Includes from but not to, so back-to-back ranges count each sale once. Selling 2 at 50 and 3 at
// 40 gives 5 copies and 220 points; an asset without sales has no entry.
std::map<std::string, SalesTotal> SqliteSocialTx::Sales(std::int64_t from, std::int64_t to) {
    Statement& q = db_.Prepare(
                          "SELECT asset, SUM(qty), SUM(price * qty) FROM sales WHERE at >= ? AND at < ? "
                          "GROUP BY asset")
                       .Bind(from, to);
    std::map<std::string, SalesTotal> totals;
    while (q.Step()) totals[q.Text(0)] = {q.Int(1), q.Int(2)};
    return totals;
}

// The first call for a period and user makes the row, and later ones add to it: tax 5 at 100, then
// 7 at 200, leaves tax 12, 2 trades and last_at 200. Each call counts as one trade, whatever the
// tax.
void SqliteSocialTx::AddTraderTax(int period, const std::string& userId, std::int64_t tax, std::int64_t at) {
    db_.Prepare(
           "INSERT INTO trader_scores (period, user_id, tax, trades, last_at) VALUES (?, ?, ?, 1, ?) "
           "ON CONFLICT (period, user_id) DO UPDATE SET tax = tax + excluded.tax, trades = trades + 1, "
           "last_at = excluded.last_at")
        .Bind(period, userId, tax, at)
        .Run();
}

// Highest tax first. On equal tax the earlier last_at wins, so of two traders at 12, the one whose
// last trade was at 200 stands above the one at 300.
std::vector<TraderRow> SqliteSocialTx::Traders(int period) {
    Statement& q = db_.Prepare(
                          "SELECT t.user_id, u.display_name, t.tax, t.trades FROM trader_scores t JOIN "
                          "users u ON u.id = t.user_id WHERE t.period = ? ORDER BY t.tax DESC, t.last_at")
                       .Bind(period);
    std::vector<TraderRow> rows;
    while (q.Step()) rows.push_back({q.Text(0), q.Text(1), q.Int(2), static_cast<int>(q.Int(3))});
    return rows;
}

}  // namespace server
