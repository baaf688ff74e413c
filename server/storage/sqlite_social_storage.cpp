#include "server/storage/sqlite_social_storage.h"

#include "server/core/crypto.h"

namespace server {
namespace {

bool StepOnce(Statement& statement) {
    return statement.Step();
}

// Releases a statement that was stepped only part of the way.
void Done(Statement& statement) {
    statement.Bind();
}

ListingRow ReadListing(const Statement& row) {
    return {row.Text(0),
            row.Text(1),
            row.Text(2),
            row.Text(3),
            static_cast<int>(row.Int(4)),
            static_cast<int>(row.Int(5)),
            row.Int(6)};
}

#define LISTING_COLUMNS                                                                                \
    "SELECT l.id, l.seller_id, u.display_name, l.asset, l.price, l.qty, l.created_at FROM listings l " \
    "JOIN users u ON u.id = l.seller_id "

class SqliteSocialTx final : public SocialTx {
  public:
    explicit SqliteSocialTx(Database& db) : db_(db) {}

    std::optional<std::string> Meta(const std::string& key) override {
        Statement& q = db_.Prepare("SELECT value FROM social_meta WHERE key = ?").Bind(key);
        if (!StepOnce(q)) return std::nullopt;
        std::string value = q.Text(0);
        Done(q);
        return value;
    }

    void SetMeta(const std::string& key, const std::string& value) override {
        db_.Prepare(
               "INSERT INTO social_meta (key, value) VALUES (?, ?) ON CONFLICT (key) DO UPDATE SET value = "
               "excluded.value")
            .Bind(key, value)
            .Run();
    }

    std::optional<CommanderRow> Commander(const std::string& userId) override {
        Statement& q =
            db_.Prepare("SELECT id, display_name, created_at FROM users WHERE id = ?").Bind(userId);
        if (!StepOnce(q)) return std::nullopt;
        CommanderRow row{q.Text(0), q.Text(1), q.Int(2)};
        Done(q);
        return row;
    }

    std::vector<StandingRow> Standings(int season) override {
        Statement& q = db_.Prepare(
            "SELECT u.id, u.display_name, COALESCE(s.total_points, 0), COALESCE(s.points_held, 0), "
            "COALESCE(s.core_sectors, 0), COALESCE(s.level, 0), COALESCE(s.holdings, '{}'), "
            "ss.user_id IS NOT NULL, COALESCE(ss.points, 0), COALESCE(ss.cores, 0), COALESCE(ss.level, 0) "
            "FROM users u LEFT JOIN standings s ON s.user_id = u.id "
            "LEFT JOIN season_standings ss ON ss.user_id = u.id AND ss.season = ? "
            "WHERE u.display_name <> ''");
        q.Bind(season);
        std::vector<StandingRow> rows;
        while (q.Step())
            rows.push_back({q.Text(0), q.Text(1), q.Int(2), q.Int(3), q.Int(4), q.Int(5), q.Text(6),
                            q.Int(7) != 0, q.Int(8), q.Int(9), q.Int(10)});
        return rows;
    }

    bool HasPlayed(const std::string& userId) override {
        Statement& q = db_.Prepare(
                              "SELECT 1 FROM standings WHERE user_id = ? AND (total_points > 0 OR level > 1 "
                              "OR core_sectors > 0)")
                           .Bind(userId);
        bool played = StepOnce(q);
        Done(q);
        return played;
    }

    int LowestStandingSeason() override {
        Statement& q = db_.Prepare("SELECT COALESCE(MIN(season), 0) FROM season_standings").Bind();
        StepOnce(q);
        int season = static_cast<int>(q.Int(0));
        Done(q);
        return season;
    }

    std::optional<engine::Json> Save(const std::string& userId) override {
        Statement& q = db_.Prepare("SELECT data FROM saves WHERE user_id = ?").Bind(userId);
        if (!StepOnce(q)) return std::nullopt;
        std::string data = q.Text(0);
        Done(q);
        return engine::ParseObject(data);
    }

    void PutSave(const std::string& userId, const engine::Json& save) override {
        db_.Prepare("UPDATE saves SET data = ? WHERE user_id = ?").Bind(save.dump(), userId).Run();
    }

    void AddInbox(const std::string& userId, int points, const std::string& asset, const std::string& note,
                  std::int64_t now) override {
        db_.Prepare(
               "INSERT INTO inbox (id, user_id, points, asset, note, claimed, created_at) "
               "VALUES (?, ?, ?, ?, ?, 0, ?)")
            .Bind(RandomHex(16), userId, points, asset, note, now)
            .Run();
    }

    std::vector<records::InboxItem> ClaimInbox(const std::string& userId) override {
        Statement& q = db_.Prepare(
                              "SELECT points, asset, note FROM inbox WHERE user_id = ? AND claimed = 0 "
                              "ORDER BY created_at, rowid")
                           .Bind(userId);
        std::vector<records::InboxItem> items;
        while (q.Step()) items.push_back({static_cast<int>(q.Int(0)), q.Text(1), q.Text(2)});
        db_.Prepare("UPDATE inbox SET claimed = 1 WHERE user_id = ? AND claimed = 0").Bind(userId).Run();
        return items;
    }

    std::vector<ArchivedRow> SeasonTop(int season, int count) override {
        Statement& q = db_.Prepare(
            "SELECT ss.user_id, COALESCE(NULLIF(u.display_name, ''), ss.name), ss.cores, ss.points "
            "FROM season_standings ss LEFT JOIN users u ON u.id = ss.user_id "
            "WHERE ss.season = ? AND (ss.cores > 0 OR ss.points > 0) "
            "ORDER BY ss.cores DESC, ss.points DESC, ss.updated_at LIMIT ?");
        q.Bind(season, count);
        std::vector<ArchivedRow> rows;
        while (q.Step()) rows.push_back({0, q.Text(0), q.Text(1), q.Int(2), q.Int(3)});
        return rows;
    }

    int SeasonPlayers(int season) override {
        Statement& q = db_.Prepare("SELECT count(*) FROM season_standings WHERE season = ?").Bind(season);
        StepOnce(q);
        int players = static_cast<int>(q.Int(0));
        Done(q);
        return players;
    }

    void AddArchivedSeason(const ArchivedSeason& s) override {
        db_.Prepare("INSERT INTO season_archive (season, started, ended, players) VALUES (?, ?, ?, ?)")
            .Bind(s.season, s.started, s.ended, s.players)
            .Run();
        int position = 0;
        for (const ArchivedRow& row : s.rows) {
            std::optional<std::string> user;
            if (!row.userId.empty()) user = row.userId;
            db_.Prepare(
                   "INSERT INTO season_archive_rows (season, position, rank, user_id, name, cores, points) "
                   "VALUES (?, ?, ?, ?, ?, ?, ?)")
                .Bind(s.season, ++position, row.rank, user, row.name, row.cores, row.points)
                .Run();
        }
    }

    std::vector<ArchivedSeason> ArchivedSeasons() override {
        std::vector<ArchivedSeason> seasons;
        Statement& q =
            db_.Prepare("SELECT season, started, ended, players FROM season_archive ORDER BY season DESC")
                .Bind();
        while (q.Step())
            seasons.push_back(
                {static_cast<int>(q.Int(0)), q.Int(1), q.Int(2), static_cast<int>(q.Int(3)), {}});
        for (ArchivedSeason& s : seasons) {
            Statement& rows = db_.Prepare(
                                     "SELECT rank, COALESCE(user_id, ''), name, cores, points FROM "
                                     "season_archive_rows WHERE season = ? ORDER BY position")
                                  .Bind(s.season);
            while (rows.Step())
                s.rows.push_back(
                    {static_cast<int>(rows.Int(0)), rows.Text(1), rows.Text(2), rows.Int(3), rows.Int(4)});
        }
        return seasons;
    }

    std::optional<std::string> InviteCode(const std::string& userId) override {
        Statement& q = db_.Prepare("SELECT code FROM invite_codes WHERE user_id = ?").Bind(userId);
        if (!StepOnce(q)) return std::nullopt;
        std::string code = q.Text(0);
        Done(q);
        return code;
    }

    bool SetInviteCode(const std::string& userId, const std::string& code) override {
        if (InviteCodeOwner(code)) return false;
        db_.Prepare("INSERT INTO invite_codes (user_id, code) VALUES (?, ?)").Bind(userId, code).Run();
        return true;
    }

    std::optional<std::string> InviteCodeOwner(const std::string& code) override {
        Statement& q = db_.Prepare("SELECT user_id FROM invite_codes WHERE code = ?").Bind(code);
        if (!StepOnce(q)) return std::nullopt;
        std::string owner = q.Text(0);
        Done(q);
        return owner;
    }

    std::vector<CommanderRow> Friends(const std::string& userId) override {
        Statement& q =
            db_.Prepare(
                   "SELECT u.id, u.display_name, u.created_at FROM friends f JOIN users u ON u.id = "
                   "f.friend_id WHERE f.user_id = ? ORDER BY f.created_at, u.display_name")
                .Bind(userId);
        std::vector<CommanderRow> rows;
        while (q.Step()) rows.push_back({q.Text(0), q.Text(1), q.Int(2)});
        return rows;
    }

    bool AreFriends(const std::string& a, const std::string& b) override {
        Statement& q = db_.Prepare("SELECT 1 FROM friends WHERE user_id = ? AND friend_id = ?").Bind(a, b);
        bool found = StepOnce(q);
        Done(q);
        return found;
    }

    void AddFriendship(const std::string& a, const std::string& b, std::int64_t now) override {
        Statement& insert =
            db_.Prepare("INSERT OR IGNORE INTO friends (user_id, friend_id, created_at) VALUES (?, ?, ?)");
        insert.Bind(a, b, now).Run();
        insert.Bind(b, a, now).Run();
    }

    bool RemoveFriendship(const std::string& a, const std::string& b) override {
        db_.Prepare(
               "DELETE FROM friends WHERE (user_id = ?1 AND friend_id = ?2) OR (user_id = ?2 AND "
               "friend_id = ?1)")
            .Bind(a, b)
            .Run();
        return db_.Changes() > 0;
    }

    std::optional<InviteRow> InviteOf(const std::string& inviteeId) override {
        Statement& q =
            db_.Prepare("SELECT invitee_id, inviter_id, status FROM invite_rewards WHERE invitee_id = ?")
                .Bind(inviteeId);
        if (!StepOnce(q)) return std::nullopt;
        InviteRow row{q.Text(0), q.Text(1), q.Int(2) == 1 ? InviteStatus::Paid : InviteStatus::Pending};
        Done(q);
        return row;
    }

    int InviteRewards(const std::string& inviterId, bool withPending) override {
        Statement& q = db_.Prepare("SELECT count(*) FROM invite_rewards WHERE inviter_id = ? AND status >= ?")
                           .Bind(inviterId, withPending ? 0 : 1);
        StepOnce(q);
        int count = static_cast<int>(q.Int(0));
        Done(q);
        return count;
    }

    void PutInvite(const InviteRow& invite, std::int64_t now) override {
        db_.Prepare(
               "INSERT INTO invite_rewards (invitee_id, inviter_id, status, created_at) VALUES (?, ?, ?, ?) "
               "ON CONFLICT (invitee_id) DO UPDATE SET status = excluded.status")
            .Bind(invite.inviteeId, invite.inviterId, invite.status == InviteStatus::Paid ? 1 : 0, now)
            .Run();
    }

    std::optional<ListingRow> Listing(const std::string& id) override {
        Statement& q = db_.Prepare(LISTING_COLUMNS "WHERE l.id = ?").Bind(id);
        if (!StepOnce(q)) return std::nullopt;
        ListingRow row = ReadListing(q);
        Done(q);
        return row;
    }

    std::vector<ListingRow> Listings(const std::string& asset) override {
        Statement& q =
            asset.empty()
                ? db_.Prepare(LISTING_COLUMNS "ORDER BY l.asset, l.price, l.created_at").Bind()
                : db_.Prepare(LISTING_COLUMNS "WHERE l.asset = ? ORDER BY l.price, l.created_at").Bind(asset);
        std::vector<ListingRow> rows;
        while (q.Step()) rows.push_back(ReadListing(q));
        return rows;
    }

    int ListingCount(const std::string& sellerId) override {
        Statement& q = db_.Prepare("SELECT count(*) FROM listings WHERE seller_id = ?").Bind(sellerId);
        StepOnce(q);
        int count = static_cast<int>(q.Int(0));
        Done(q);
        return count;
    }

    int ListedQuantity(const std::string& sellerId, const std::string& asset) override {
        Statement& q =
            db_.Prepare("SELECT COALESCE(SUM(qty), 0) FROM listings WHERE seller_id = ? AND asset = ?")
                .Bind(sellerId, asset);
        StepOnce(q);
        int qty = static_cast<int>(q.Int(0));
        Done(q);
        return qty;
    }

    void AddListing(const ListingRow& l) override {
        db_.Prepare(
               "INSERT INTO listings (id, seller_id, asset, price, qty, created_at) VALUES (?, ?, ?, ?, ?, "
               "?)")
            .Bind(l.id, l.sellerId, l.asset, l.price, l.qty, l.createdAt)
            .Run();
    }

    void SetListingQuantity(const std::string& id, int qty) override {
        if (qty <= 0)
            db_.Prepare("DELETE FROM listings WHERE id = ?").Bind(id).Run();
        else
            db_.Prepare("UPDATE listings SET qty = ? WHERE id = ?").Bind(qty, id).Run();
    }

    void AddSale(const std::string& asset, int price, int qty, std::int64_t at) override {
        db_.Prepare("INSERT INTO sales (asset, price, qty, at) VALUES (?, ?, ?, ?)")
            .Bind(asset, price, qty, at)
            .Run();
    }

    std::map<std::string, SalesTotal> Sales(std::int64_t from, std::int64_t to) override {
        Statement& q = db_.Prepare(
                              "SELECT asset, SUM(qty), SUM(price * qty) FROM sales WHERE at >= ? AND at < ? "
                              "GROUP BY asset")
                           .Bind(from, to);
        std::map<std::string, SalesTotal> totals;
        while (q.Step()) totals[q.Text(0)] = {q.Int(1), q.Int(2)};
        return totals;
    }

    void AddTraderTax(int period, const std::string& userId, std::int64_t tax, std::int64_t at) override {
        db_.Prepare(
               "INSERT INTO trader_scores (period, user_id, tax, trades, last_at) VALUES (?, ?, ?, 1, ?) "
               "ON CONFLICT (period, user_id) DO UPDATE SET tax = tax + excluded.tax, trades = trades + 1, "
               "last_at = excluded.last_at")
            .Bind(period, userId, tax, at)
            .Run();
    }

    std::vector<TraderRow> Traders(int period) override {
        Statement& q = db_.Prepare(
                              "SELECT t.user_id, u.display_name, t.tax, t.trades FROM trader_scores t JOIN "
                              "users u ON u.id = t.user_id WHERE t.period = ? ORDER BY t.tax DESC, t.last_at")
                           .Bind(period);
        std::vector<TraderRow> rows;
        while (q.Step()) rows.push_back({q.Text(0), q.Text(1), q.Int(2), static_cast<int>(q.Int(3))});
        return rows;
    }

  private:
    Database& db_;
};

}  // namespace

SqliteSocialStorage::SqliteSocialStorage(SqliteConnections& connections) : connections_(connections) {}

std::optional<ApiError> SqliteSocialStorage::Write(const Work& work) {
    return connections_.Write([&](Database& db) {
        Transaction tx(db);
        SqliteSocialTx view(db);
        std::optional<ApiError> error = work(view);
        if (!error) tx.Commit();
        return error;
    });
}

void SqliteSocialStorage::Read(const std::function<void(SocialTx& tx)>& work) {
    connections_.Read([&](Database& db) {
        SqliteSocialTx view(db);
        work(view);
    });
}

}  // namespace server
