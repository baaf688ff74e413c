#include "server/social/inbox.h"

#include "server/social/save_holdings.h"

namespace server {

Result<records::InboxResult> Inbox::Claim(const Caller& caller) {
    records::InboxResult result;
    storage_.Write([&](SocialTx& tx) -> std::optional<ApiError> {
        result.items = tx.ClaimInbox(caller.userId);
        auto save = tx.Save(caller.userId);
        if (result.items.empty() || !save) return std::nullopt;
        SaveHoldings holdings(*save);
        for (const records::InboxItem& item : result.items) {
            holdings.AddPoints(item.points);
            if (!item.asset.empty()) holdings.Give(records::ParseAssetId(item.asset), 1);
        }
        tx.PutSave(caller.userId, *save);
        return std::nullopt;
    });
    return result;
}

}  // namespace server
