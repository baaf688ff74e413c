#include "server/social/leaderboards.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <set>

#include "server/social/ranking.h"
#include "server/social/save_holdings.h"

namespace server {
namespace {

// A row's figure as a save holds it: rows stored before runs were checked may hold anything.
std::int64_t Held(std::int64_t figure) {
    return std::clamp<std::int64_t>(figure, 0, SaveHoldings::Largest);
}

// Sums stop at the largest 64-bit number rather than wrap into a negative networth.
std::int64_t SaturatingAdd(std::int64_t a, std::int64_t b) {
    std::int64_t sum = 0;
    return __builtin_add_overflow(a, b, &sum) ? std::numeric_limits<std::int64_t>::max() : sum;
}

// Items held at their market value.
std::int64_t Assets(const ParsedHoldings::Counts& holdings, const PriceList& prices) {
    std::int64_t total = 0;
    for (const auto& [asset, count] : holdings) {
        auto price = prices.find(asset);
        if (price == prices.end()) continue;
        // Both factors below 2^31: their product fits.
        total = SaturatingAdd(total, Held(count) * Held(price->second.value));
    }
    return total;
}

// The entry a row gives on a board; false when the row is not on it. `holdings` serves the networth board.
bool Entry(const records::BoardRequest& r, const StandingRow& row, const PriceList& prices,
           std::optional<ParsedHoldings::Pass>& holdings, RankEntry& e) {
    e = {row.id, row.name, 0, 0, 0};
    if (r.board == "points") {
        e.score = r.season ? row.seasonPoints : row.totalPoints;
    } else if (r.board == "cores") {
        e.score = r.season ? row.seasonCores : row.coreSectors;
    } else if (r.board == "levels") {
        if (r.season && !row.playedSeason) return false;
        e.score = r.season ? row.seasonLevel : row.level;
        e.sub = r.season ? row.seasonPoints : row.totalPoints;
    } else {
        if (r.season && !row.playedSeason) return false;
        e.sub = Assets(holdings->Of(row.id, row.holdings), prices);
        e.score = SaturatingAdd(e.sub, Held(row.pointsHeld));
    }
    return true;
}

records::BoardRecord ToRecord(const RankEntry& e, const std::string& me) {
    return {e.name, e.score, e.sub, e.rank, e.id == me};
}

}  // namespace

Result<records::BoardResult> Leaderboards::Get(const Caller& caller, const records::BoardRequest& request) {
    static const std::set<std::string> kBoards{"points", "cores", "networth", "levels"};
    if (!kBoards.count(request.board)) return Invalid("Unknown board '" + request.board + "'");
    if (request.view != "top" && request.view != "friends")
        return Invalid("Unknown view '" + request.view + "'");
    std::int64_t now = engine::UnixSeconds(clock_.Now());
    records::BoardResult result{request.board, request.view, 0, {}, {}};
    std::vector<RankEntry> entries;
    std::string myName;
    std::size_t circleSize = 0;
    storage_.Read([&](SocialTx& tx) {
        PriceList prices;
        std::optional<ParsedHoldings::Pass> holdings;
        if (request.board == "networth") {
            prices = market_.Prices(tx, now);
            holdings.emplace(holdings_);
        }
        std::set<std::string> circle{caller.userId};
        if (request.view == "friends")
            for (const CommanderRow& f : tx.Friends(caller.userId)) circle.insert(f.id);
        circleSize = circle.size();
        for (const StandingRow& row : tx.Standings(seasons_.At(now).number)) {
            RankEntry entry;
            if (request.view == "friends" && !circle.count(row.id)) continue;
            if (Entry(request, row, prices, holdings, entry)) entries.push_back(entry);
        }
        if (auto me = tx.Commander(caller.userId)) myName = me->name;
    });
    Rank(entries, request.board == "levels");
    // The friends view counts the player and their friends, also those not on a season board yet,
    // since the game reads a total of 1 as "no friends yet".
    result.total = static_cast<std::int64_t>(request.view == "friends" ? circleSize : entries.size());
    result.mine = {myName, 0, 0, 0, true};
    for (const RankEntry& e : entries) {
        if (static_cast<int>(result.records.size()) < Rows)
            result.records.push_back(ToRecord(e, caller.userId));
        if (e.id == caller.userId) result.mine = ToRecord(e, caller.userId);
    }
    return result;
}

}  // namespace server
