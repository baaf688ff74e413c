// Two nodes of one PostgreSQL database, each with its own port and data folder: any node answers for
// any session, a deletion on one ends the sessions on the other, first saves at once are judged one
// after the other, a race for the last item has one winner, buyers racing into a new Market period all
// pay their tax into its pool, an ended season is archived once, and the shared periodic work goes on
// when its node dies.
#include <libpq-fe.h>

#include <atomic>
#include <thread>

#include "server/secrets.h"
#include "server/storage/postgres_database.h"
#include "social_fixture.h"

namespace servertest {
namespace {

using engine::Json;

const std::string kHeldSharedLocks =
    "SELECT count(*) FROM pg_locks WHERE locktype = 'advisory' AND objid = " +
    std::to_string(server::kSharedWorkLock) +
    " AND database = (SELECT oid FROM pg_database WHERE datname = current_database())";

class NodesTest : public SocialTest {
  protected:
    Backend StorageBackend() const override { return Backend::Postgres; }
    void SetUp() override {
        config.node = "a";
        SocialTest::SetUp();
        if (HasFatalFailure()) return;
        other = config;
        other.node = "b";
        other.data = folder / "data-b";
        ASSERT_EQ(server::EnsureSecrets(other), "");
        second = std::make_unique<server::GameServer>(other, clock);
        portB = second->Start();
        onB = std::make_unique<Client>(portB);
    }
    void TearDown() override {
        onB.reset();
        if (second) second->Stop();
        second.reset();
        SocialTest::TearDown();
    }
    Reply RpcOnB(const std::string& token, const std::string& id, const Json& payload = Json::object()) {
        return onB->Post("/v2/rpc/" + id, Json(payload.dump()).dump(), Bearer(token));
    }
    // A seller holding `shards` of one hero's shards, and buyers with points to spare.
    void StockTheMarket(int shards, int buyerCount) {
        seller = NewPlayer("Seller");
        Json held = Json::array();
        for (int i = 0; i < 12; ++i) held.push_back(i == 3 ? shards : 0);
        Save(seller, {0, 0, 1, Json{{"heroShards", held}}});
        for (int i = 0; i < buyerCount; ++i) {
            buyers.push_back(NewPlayer("Rush" + std::to_string(i)));
            Save(buyers.back(), {100000, 100000, 1, Json::object()});
        }
    }
    // Every buyer at once, half of them on each node, buys one item of listing ids[b % ids.size()];
    // returns how many bought.
    int BuyAtOnce(const std::vector<std::string>& ids) {
        std::atomic<int> bought{0};
        std::vector<std::thread> threads;
        for (size_t b = 0; b < buyers.size(); ++b)
            threads.emplace_back([&, b] {
                Client own(b % 2 == 0 ? port : portB);
                Json buy{{"id", ids[b % ids.size()]}, {"qty", 1}};
                if (own.Post("/v2/rpc/market_buy", Json(buy.dump()).dump(), Bearer(buyers[b].token)).status ==
                    200)
                    ++bought;
            });
        for (auto& t : threads) t.join();
        return bought;
    }

    server::ServerConfig other;
    std::unique_ptr<server::GameServer> second;
    std::unique_ptr<Client> onB;
    int portB = 0;
    Player seller;
    std::vector<Player> buyers;
};

TEST_F(NodesTest, ASessionMadeOnOneNodeWorksOnTheOther) {
    records::Session session = NewDeviceSession("phone-0123456789");
    EXPECT_EQ(onB->Get("/v2/account", Bearer(session.token)).status, 200);
    auto refresh = [](Client& node, const std::string& token) {
        return node.Post("/v2/account/session/refresh", records::ToJsonText(records::RefreshBody{token}),
                         Basic("defaultkey"));
    };
    Reply refreshed = refresh(*onB, session.refresh_token);
    ASSERT_EQ(refreshed.status, 200) << refreshed.body;
    records::Session fresh =
        records::FromJsonText<records::Session>(refreshed.body).value_or(records::Session{});
    EXPECT_EQ(Account(fresh.token).status, 200) << "a token node B issued works on node A";
    // The refresh token node B replaced, used on node A after the grace, is a copy in other hands: the
    // session ends on both nodes.
    clock.Advance(60);
    EXPECT_EQ(refresh(*client, session.refresh_token).status, 401);
    EXPECT_EQ(onB->Get("/v2/account", Bearer(fresh.token)).status, 401);

    records::Session next = NewDeviceSession("phone-0123456789");
    EXPECT_EQ(onB->Post("/v2/session/logout", "{}", Bearer(next.token)).status / 100, 2);
    EXPECT_EQ(Account(next.token).status, 401) << "a logout on node B ends the session on node A";
}

TEST_F(NodesTest, DeletingTheAccountOnOneNodeEndsItsSessionsOnTheOther) {
    records::Session first = NewDeviceSession("phone-0123456789");
    Reply again = onB->Post("/v2/account/authenticate/device?create=false",
                            records::ToJsonText(records::AuthBody{"phone-0123456789"}), Basic("defaultkey"));
    ASSERT_EQ(again.status, 200) << again.body;
    std::string secondToken =
        records::FromJsonText<records::Session>(again.body).value_or(records::Session{}).token;
    ASSERT_EQ(Rpc(first.token, "delete_account", "{}").status, 200);
    for (const std::string& token : {first.token, secondToken}) {
        EXPECT_EQ(onB->Get("/v2/account", Bearer(token)).status, 401);
        EXPECT_EQ(Account(token).status, 401);
    }
}

TEST_F(NodesTest, TwoBuyersOnTwoNodesRaceForTheLastItemAndExactlyOneWins) {
    StockTheMarket(20, 4);
    // Several rounds, so the buyers on the two nodes really meet at the last item.
    for (int round = 0; round < 10; ++round) {
        Call(seller, "market_list", {{"asset", "shard_3"}, {"price", 10}, {"qty", 1}});
        std::string id = Call(seller, "market_browse")["listings"][0]["id"];
        EXPECT_EQ(BuyAtOnce({id}), 1) << "round " << round;
    }
    EXPECT_EQ(Call(seller, "inbox_claim")["items"].size(), 10u) << "each sale paid the seller once";
}

TEST_F(NodesTest, FirstSavesOnTwoNodesAtOnceAreJudgedOneAfterTheOther) {
    // A player's first upload has no stored copy to lock. Two at once on two nodes must still be judged
    // one after the other: the copy that would take lifetime points back never replaces the other.
    const Json ahead{{"level", 2}, {"points", 100}, {"totalPoints", 100}};
    const Json behind{{"level", 1}, {"points", 50}, {"totalPoints", 50}};
    for (int round = 0; round < 10; ++round) {
        Player player = NewPlayer("First" + std::to_string(round));
        int statuses[2] = {0, 0};
        std::vector<std::thread> threads;
        for (int i = 0; i < 2; ++i)
            threads.emplace_back([&, i] {
                Client own(i == 0 ? port : portB);
                std::string upload = Json{{"data", (i == 0 ? ahead : behind).dump()}}.dump();
                statuses[i] =
                    own.Post("/v2/rpc/save_progress", Json(upload).dump(), Bearer(player.token)).status;
            });
        for (auto& t : threads) t.join();
        EXPECT_EQ(statuses[0], 200) << "round " << round;
        EXPECT_LT(statuses[1], 500) << "round " << round << ": the later save is refused, not failed";
        EXPECT_EQ(CloudSave(player).value("totalPoints", 0), 100) << "round " << round;
    }
}

TEST_F(NodesTest, BuyersRacingIntoANewMarketPeriodAllPayTheirTaxIntoItsPool) {
    StockTheMarket(1000, 8);
    // A sale of 1,000 points pays 5 in tax from each side.
    constexpr int kTaxPerSale = 10;
    for (int round = 0; round < 5; ++round) {
        // The Market as a new database has it: no period yet, so the first sales find no row to lock.
        QueryRows("DELETE FROM social_meta WHERE key = 'market_period'");
        QueryRows("DELETE FROM trader_scores");
        std::vector<std::string> ids;
        for (size_t b = 0; b < buyers.size(); ++b)
            Call(seller, "market_list", {{"asset", "shard_3"}, {"price", 1000}, {"qty", 1}});
        Json market = Call(seller, "market_browse");
        for (const Json& listing : market["listings"]) ids.push_back(listing["id"]);
        ASSERT_EQ(ids.size(), buyers.size());
        int sold = BuyAtOnce(ids);
        ASSERT_EQ(sold, static_cast<int>(buyers.size())) << "round " << round;
        Json info = Call(seller, "market_info");
        EXPECT_EQ(info["pool"], kTaxPerSale * sold) << "round " << round;
        EXPECT_EQ(info["period"], 1) << "round " << round;
        EXPECT_EQ(info["my_score"], kTaxPerSale / 2 * sold) << "round " << round;
    }
}

TEST_F(NodesTest, AnEndedSeasonIsArchivedOnceWithBothNodesUp) {
    std::vector<Player> players;
    for (int i = 0; i < 6; ++i) {
        players.push_back(NewPlayer("C" + std::to_string(i)));
        Submit(players.back(), 10 * (i + 1), i % 3, 1);
    }
    int season = Call(players[0], "season_info")["season"];
    clock.Advance(server::SeasonCalendar::Length + 3600);
    SignInAgain(players[0]);
    // Both nodes' housekeeping and a look at the archive on each node, all at once.
    std::vector<std::thread> threads;
    for (server::GameServer* node : {server.get(), second.get()})
        threads.emplace_back([node] {
            for (int i = 0; i < 5; ++i) node->Social().Housekeep();
        });
    for (int node : {port, portB})
        threads.emplace_back([&, node] {
            Client own(node);
            own.Post("/v2/rpc/season_archive", Json("{}").dump(), Bearer(players[0].token));
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(QueryRows("SELECT season, players FROM season_archive"),
              std::vector<std::string>{std::to_string(season) + "|6"});
    EXPECT_EQ(QueryRows("SELECT count(*) FROM season_archive_rows"), std::vector<std::string>{"6"});
}

TEST_F(NodesTest, SharedWorkWaitsForTheNodeDoingItAndGoesOnWhenThatNodeDies) {
    Player ada = NewPlayer("Ada");
    Submit(ada, 10, 1, 1);
    int season = Call(ada, "season_info")["season"];
    // A third node, in the middle of the shared work, holds its lock when the season ends.
    PGconn* busy = PQconnectdb(config.database.c_str());
    ASSERT_EQ(PQstatus(busy), CONNECTION_OK);
    PQclear(
        PQexec(busy, ("SELECT pg_advisory_lock(" + std::to_string(server::kSharedWorkLock) + ")").c_str()));
    clock.Advance(server::SeasonCalendar::Length + 3600);
    server->Social().Housekeep();
    second->Social().Housekeep();
    EXPECT_EQ(QueryRows("SELECT count(*) FROM season_archive"), std::vector<std::string>{"0"});
    PQfinish(busy);  // that node dies: its connection, and the lock with it, goes
    // The database lets go of a closed connection's locks a moment after it closed.
    for (int wait = 0; wait < 1000 && QueryRows(kHeldSharedLocks) != std::vector<std::string>{"0"}; ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    second->Social().Housekeep();
    EXPECT_EQ(QueryRows("SELECT season FROM season_archive"),
              std::vector<std::string>{std::to_string(season)});
}

TEST_F(NodesTest, ANodeWithKeysOfItsOwnRefusesToStart) {
    server::ServerConfig stranger = other;
    stranger.node = "c";
    stranger.data = folder / "data-c";
    stranger.session_key = "a-key-of-its-own";
    try {
        server::GameServer refused(stranger, clock);
        ADD_FAILURE() << "a node with other keys started";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("give this node the same keys as the others"), std::string::npos)
            << e.what();
    }
    // Nor does a node of a shared database make keys for itself.
    stranger.session_key.clear();
    EXPECT_EQ(server::EnsureSecrets(stranger),
              "with a shared database, set session_key, refresh_key and code_key in the configuration: every "
              "node needs the same ones");
}

}  // namespace
}  // namespace servertest
