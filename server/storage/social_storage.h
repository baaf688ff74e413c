#pragma once
// What the leaderboards, seasons, friends, Market and inbox keep, behind one small interface so another
// database can stand in for SQLite. Work runs inside Read or Write; a Write is one transaction that
// commits only when its work returns no error, so a trade, claim or payout happens whole or not at all.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/json.h"
#include "records/market_records.h"
#include "server/core/api_error.h"

namespace server {

struct CommanderRow {
    std::string id;
    std::string name;
    std::int64_t createdAt = 0;
};

// A registered commander's figures: all time, and the given season's (zero when not played in it).
struct StandingRow {
    std::string id;
    std::string name;
    std::int64_t totalPoints = 0;
    std::int64_t pointsHeld = 0;
    std::int64_t coreSectors = 0;
    std::int64_t level = 0;
    std::string holdings;
    bool playedSeason = false;
    std::int64_t seasonPoints = 0;
    std::int64_t seasonCores = 0;
    std::int64_t seasonLevel = 0;
};

struct ArchivedRow {
    int rank = 0;
    std::string userId;  // empty once the account is gone
    std::string name;
    std::int64_t cores = 0;
    std::int64_t points = 0;
};

struct ArchivedSeason {
    int season = 0;
    std::int64_t started = 0;
    std::int64_t ended = 0;
    int players = 0;
    std::vector<ArchivedRow> rows;
};

struct ListingRow {
    std::string id;
    std::string sellerId;
    std::string sellerName;
    std::string asset;
    int price = 0;
    int qty = 0;
    std::int64_t createdAt = 0;
};

// Items sold of one asset in a span of time, for its market value.
struct SalesTotal {
    std::int64_t items = 0;
    std::int64_t points = 0;
};

struct TraderRow {
    std::string userId;
    std::string name;
    std::int64_t tax = 0;
    int trades = 0;
};

// What the server owes a player: points, and copies of one asset.
struct InboxRow {
    int points = 0;
    std::string asset;
    int qty = 1;
    std::string note;
};

enum class InviteStatus { Pending, Paid };

struct InviteRow {
    std::string inviteeId;
    std::string inviterId;
    InviteStatus status = InviteStatus::Pending;
};

// One transaction's view of the store.
class SocialTx {
  public:
    virtual ~SocialTx() = default;

    // Small named numbers and texts of the server's own state (season roll-over, Market period).
    virtual std::optional<std::string> Meta(const std::string& key) = 0;
    virtual void SetMeta(const std::string& key, const std::string& value) = 0;

    virtual std::optional<CommanderRow> Commander(const std::string& userId) = 0;
    // Every account with a commander name.
    virtual std::vector<StandingRow> Standings(int season) = 0;
    // The player's submitted standing shows at least this campaign level.
    virtual bool ReachedLevel(const std::string& userId, int level) = 0;
    virtual int LowestStandingSeason() = 0;  // 0 when no season has figures

    virtual std::optional<engine::Json> Save(const std::string& userId) = 0;
    virtual void PutSave(const std::string& userId, const engine::Json& save) = 0;

    // `qty` copies of `asset` (none when it is empty) and `points`, as one record.
    virtual void AddInbox(const std::string& userId, int points, const std::string& asset, int qty,
                          const std::string& note, std::int64_t now) = 0;
    // The oldest unclaimed records, marked claimed: whole records until they hold `maxItems` copies.
    virtual std::vector<InboxRow> ClaimInbox(const std::string& userId, std::int64_t maxItems) = 0;

    // The season's best by Core Sectors won, then points; the caller ranks them.
    virtual std::vector<ArchivedRow> SeasonTop(int season, int count) = 0;
    virtual int SeasonPlayers(int season) = 0;
    virtual void AddArchivedSeason(const ArchivedSeason& season) = 0;
    virtual std::vector<ArchivedSeason> ArchivedSeasons() = 0;  // newest first

    virtual std::optional<std::string> InviteCode(const std::string& userId) = 0;
    // False when another player holds the code.
    virtual bool SetInviteCode(const std::string& userId, const std::string& code) = 0;
    virtual std::optional<std::string> InviteCodeOwner(const std::string& code) = 0;
    virtual std::vector<CommanderRow> Friends(const std::string& userId) = 0;
    virtual bool AreFriends(const std::string& a, const std::string& b) = 0;
    virtual void AddFriendship(const std::string& a, const std::string& b, std::int64_t now) = 0;
    virtual bool RemoveFriendship(const std::string& a, const std::string& b) = 0;
    virtual std::optional<InviteRow> InviteOf(const std::string& inviteeId) = 0;
    // Rewards of an inviter: paid ones, or paid and pending ones.
    virtual int InviteRewards(const std::string& inviterId, bool withPending) = 0;
    virtual void PutInvite(const InviteRow& invite, std::int64_t now) = 0;

    virtual std::optional<ListingRow> Listing(const std::string& id) = 0;
    // All listings (or one asset's), by asset and then cheapest first.
    virtual std::vector<ListingRow> Listings(const std::string& asset = "") = 0;
    virtual int ListingCount(const std::string& sellerId) = 0;
    virtual int ListedQuantity(const std::string& sellerId, const std::string& asset) = 0;
    virtual void AddListing(const ListingRow& listing) = 0;
    virtual void SetListingQuantity(const std::string& id, int qty) = 0;  // 0 removes it
    virtual void AddSale(const std::string& asset, int price, int qty, std::int64_t at) = 0;
    virtual std::map<std::string, SalesTotal> Sales(std::int64_t from, std::int64_t to) = 0;
    virtual void AddTraderTax(int period, const std::string& userId, std::int64_t tax, std::int64_t at) = 0;
    // The period's traders, most tax first (earlier to reach it first on a tie).
    virtual std::vector<TraderRow> Traders(int period) = 0;
};

class SocialStorage {
  public:
    using Work = std::function<std::optional<ApiError>(SocialTx& tx)>;
    virtual ~SocialStorage() = default;
    // One transaction: committed when `work` returns no error, rolled back otherwise. A database shared
    // by several nodes may run `work` again after it lost a race, so `work` sets its results afresh.
    virtual std::optional<ApiError> Write(const Work& work) = 0;
    // A consistent read; `work` must not change anything.
    virtual void Read(const std::function<void(SocialTx& tx)>& work) = 0;
};

}  // namespace server
