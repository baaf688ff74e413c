#include "server/social/inbox.h"

#include "server/social/save_holdings.h"

namespace server {

namespace {

// The game adds one copy for every item that names an asset, so a record of several copies is
// answered as that many items, the first carrying the record's points.
void AddItems(records::InboxResult& result, const InboxRow& row) {
    result.items.push_back({row.points, row.asset, row.note});
    for (int i = 1; i < row.qty && !row.asset.empty(); ++i) result.items.push_back({0, row.asset, row.note});
}

}  // namespace

Result<records::InboxResult> Inbox::Claim(const Caller& caller) {
    records::InboxResult result;
    storage_.Write([&](SocialTx& tx) -> std::optional<ApiError> {
        result = {};  // a write may run again
        std::vector<InboxRow> rows = tx.ClaimInbox(caller.userId, ClaimBatch);
        for (const InboxRow& row : rows) AddItems(result, row);
        auto save = tx.Save(caller.userId);
        if (rows.empty() || !save) return std::nullopt;
        SaveHoldings holdings(*save);
        for (const InboxRow& row : rows) {
            holdings.AddPoints(row.points);
            if (!row.asset.empty()) holdings.Give(records::ParseAssetId(row.asset), row.qty);
        }
        tx.PutSave(caller.userId, *save);
        return std::nullopt;
    });
    return result;
}

}  // namespace server
