/*
 * Takes Market listings through sale, cancellation, price cap and trader payout on a running
 * server, checking both the answers and the stored saves. The fixture gives one seller four shards
 * of hero 3 and one buyer 5000 points; List puts items on sale and Claim empties an inbox.
 * Purchases reach the buyer's save at once, while the seller's proceeds, returned listings and
 * bonuses wait in the inbox until claimed. PayoutTest reuses this setup with a small pool target,
 * so that one large sale can end a period.
 */
#include <thread>

#include "social_fixture.h"

namespace servertest {
namespace {

using engine::Json;

// Builds the part of a save that holds 12 shard counts, with count at index hero and 0 elsewhere.
// A hero outside 0 to 11 gives all zeros.
Json Shards(int hero, int count) {
    Json shards = Json::array();
    for (int i = 0; i < 12; ++i) shards.push_back(i == hero ? count : 0);
    return Json{{"heroShards", shards}};
}

class MarketTest : public OnEveryBackend<SocialTest> {
  protected:
    Player seller, buyer;
    void SetUp() override {
        // The base setup comes first, because NewPlayer and Save need the server it brings up.
        SocialTest::SetUp();
        seller = NewPlayer("Seller");
        buyer = NewPlayer("Buyer");
        Save(seller, {100, 100, 1, Shards(3, 4)});
        Save(buyer, {5000, 5000, 1, Json::object()});
    }
    // Finds the new listing's id by browsing for its asset and price, so two open listings alike
    // in both cannot be told apart. Returns an empty string if none matches.
    std::string List(const std::string& asset, int price, int qty) {
        Call(seller, "market_list", {{"asset", asset}, {"price", price}, {"qty", qty}});
        Json listings = Call(seller, "market_browse")["listings"];
        for (const Json& l : listings)
            if (l["asset"] == asset && l["price"] == price) return l["id"];
        return "";
    }
    Json Claim(const Player& p) { return Call(p, "inbox_claim")["items"]; }
};

TEST_P(MarketTest, ListingTakesHeldItemsOffTheStoredSave) {
    EXPECT_EQ(Refusal(seller, "market_list", {{"asset", "shard_3"}, {"price", 50}, {"qty", 5}}),
              "Enter a quantity from 1 to 4");
    // Listing moves the items out of the save at once: 4 - 3 leaves 1, which becomes the upper
    // limit in the next refusal.
    List("shard_3", 50, 3);
    EXPECT_EQ(CloudSave(seller)["heroShards"][3], 1);
    // What is on sale cannot be listed again before the next save.
    EXPECT_EQ(Refusal(seller, "market_list", {{"asset", "shard_3"}, {"price", 50}, {"qty", 2}}),
              "Enter a quantity from 1 to 1");
    EXPECT_EQ(Refusal(buyer, "market_list", {{"asset", "shard_3"}, {"price", 50}, {"qty", 1}}),
              "You do not have this item");
}

TEST_P(MarketTest, ListingRefusesBadAssetsPricesAndQuantities) {
    struct Case {
        // The seller holds shard_3, so these requests fail on their form and not for want of
        // items. Asset names must match exactly, as shard_03 shows, and the prices 0 and 1000001
        // lie just outside the allowed range.
        Json request;
        std::string message;
    } cases[] = {
        {{{"asset", "hero_12"}, {"price", 5}, {"qty", 1}}, "That item cannot be traded on the Market"},
        {{{"asset", "shard_03"}, {"price", 5}, {"qty", 1}}, "That item cannot be traded on the Market"},
        {{{"asset", "gold"}, {"price", 5}, {"qty", 1}}, "That item cannot be traded on the Market"},
        {{{"asset", "shard_3"}, {"price", 0}, {"qty", 1}}, "Enter a price from 1 to 1,000,000 points"},
        {{{"asset", "shard_3"}, {"price", 1000001}, {"qty", 1}}, "Enter a price from 1 to 1,000,000 points"},
        {{{"asset", "shard_3"}, {"price", 5}, {"qty", 0}}, "Enter a quantity of at least 1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Refusal(seller, "market_list", c.request), c.message) << c.request.dump();
}

TEST_P(MarketTest, BuyingPaysTaxIntoThePoolAndTheSellerThroughTheInbox) {
    std::string id = List("shard_3", 1000, 2);
    Json trade = Call(buyer, "market_buy", {{"id", id}, {"qty", 2}});
    // Each side pays 0.5% of the 2000 points, which is 10. The buyer is charged 2010, the seller
    // receives 1990, and the pool gets 20.
    EXPECT_EQ(trade, (Json{{"asset", "shard_3"}, {"price", 2000}, {"tax", 10}, {"qty", 2}}));
    Json bought = CloudSave(buyer);
    EXPECT_EQ(bought["points"], 5000 - 2010);
    EXPECT_EQ(bought["heroShards"][3], 2);
    EXPECT_TRUE(Call(buyer, "market_browse")["listings"].empty());

    Json items = Claim(seller);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0]["points"], 1990);
    EXPECT_TRUE(Claim(seller).empty()) << "an inbox item is handed out once";
    EXPECT_EQ(CloudSave(seller)["points"], 100 + 1990);

    Json info = Call(buyer, "market_info");
    EXPECT_EQ(info["pool"], 20);
    EXPECT_EQ(info["traders"], 2);
    // A trader's score is the tax from their own side, 10 of the 20 in the pool. Both traders
    // score the same, so the rank check below leaves open who comes first.
    EXPECT_EQ(info["my_score"], 10);
    EXPECT_EQ(info["my_trades"], 1);
    EXPECT_GE(info["my_rank"], 1);
}

TEST_P(MarketTest, BuyingRefusals) {
    std::string id = List("shard_3", 3000, 2);
    // 2 x 3000 plus 30 in tax is 6030, more than the buyer's 5000.
    EXPECT_EQ(Refusal(buyer, "market_buy", {{"id", id}, {"qty", 2}}), "You need 6030 points");
    // Three would also cost too much, yet the answer is about stock: the quantity left is checked
    // before the points.
    EXPECT_EQ(Refusal(buyer, "market_buy", {{"id", id}, {"qty", 3}}), "Only 2 left in this listing");
    EXPECT_EQ(Refusal(seller, "market_buy", {{"id", id}, {"qty", 1}}),
              "That is your own listing. Take it back in My listings");
    EXPECT_EQ(Refusal(buyer, "market_buy", {{"id", id}, {"qty", 0}}), "Enter a quantity of at least 1");
    Call(seller, "market_cancel", {{"id", id}});
    EXPECT_NE(Refusal(buyer, "market_buy", {{"id", id}, {"qty", 1}}).find("already"), std::string::npos);
}

TEST_P(MarketTest, TakingBackReturnsTheItemsOnce) {
    std::string id = List("shard_3", 10, 3);
    EXPECT_EQ(Refusal(buyer, "market_cancel", {{"id", id}}), "That is not your listing");
    Json back = Call(seller, "market_cancel", {{"id", id}});
    EXPECT_EQ(back["qty"], 3);
    // The price in the answer is for the whole quantity taken back, 3 x 10.
    EXPECT_EQ(back["price"], 30);
    EXPECT_EQ(CloudSave(seller)["heroShards"][3], 4);
    EXPECT_NE(Refusal(seller, "market_cancel", {{"id", id}}).find("already"), std::string::npos);
}

TEST_P(MarketTest, ConcurrentBuysOfTheLastItemLetExactlyOneThrough) {
    std::string id = List("shard_3", 10, 1);
    std::vector<Player> buyers;
    for (int i = 0; i < 8; ++i) {
        buyers.push_back(NewPlayer("Rush" + std::to_string(i)));
        // Every buyer can afford the item, so losing the race is the one reason to be turned down.
        Save(buyers.back(), {1000, 1000, 1, Json::object()});
    }
    std::atomic<int> succeeded{0};
    std::vector<std::thread> threads;
    // Each thread has its own connection and its own copy of the token. The request body is
    // encoded twice, because the call takes its JSON arguments wrapped in a JSON string.
    for (const Player& p : buyers)
        threads.emplace_back([&, token = p.token] {
            Client own(port);
            Reply reply = own.Post("/v2/rpc/market_buy", Json(Json{{"id", id}, {"qty", 1}}.dump()).dump(),
                                   Bearer(token));
            if (reply.status == 200) ++succeeded;
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(succeeded, 1);
    // One payment in the inbox shows that the losing requests did not pay the seller either.
    EXPECT_EQ(Claim(seller).size(), 1u);
}

TEST_P(MarketTest, PricesAreCappedAndListingsAboveALoweredCapComeBack) {
    std::string high = List("shard_3", 5000, 1);  // no sales yet: no cap
    // The two prices have to differ, as List tells the listings apart by price.
    std::string fair = List("shard_3", 1000, 1);
    Call(buyer, "market_buy", {{"id", fair}, {"qty", 1}});
    Json values = Call(seller, "market_info")["values"];
    auto shard =
        std::find_if(values.begin(), values.end(), [](const Json& v) { return v["asset"] == "shard_3"; });
    ASSERT_NE(shard, values.end());
    EXPECT_EQ((*shard)["value"], 1000);
    // The cap is 10% above the market value, so one sale at 1000 allows up to 1100, and 1101 is
    // refused.
    EXPECT_EQ((*shard)["max"], 1100);
    EXPECT_EQ(Refusal(seller, "market_list", {{"asset", "shard_3"}, {"price", 1101}, {"qty", 1}}),
              "Not allowed: the highest price is 1100 points");

    // Housekeeping withdraws the listing at 5000, now above the cap, and sends its shard to the
    // seller's inbox.
    Housekeep();
    Json listings = Call(seller, "market_browse")["listings"];
    for (const Json& l : listings) EXPECT_NE(l["id"], high);
    Json items = Claim(seller);
    int returned = 0;
    // The inbox also holds the payment for the sale, so only entries that carry the shard are
    // counted.
    for (const Json& item : items) returned += item["asset"] == "shard_3";
    EXPECT_EQ(returned, 1);
    // Two of the four shards were listed, one was sold and one came back, which leaves 3.
    EXPECT_EQ(CloudSave(seller)["heroShards"][3], 4 - 2 + 1);
}

class PayoutTest : public MarketTest {
  protected:
    void SetUp() override {
        // Has to be set before the base setup, which starts the server with this configuration.
        config.market_payout_target = 1000;
        MarketTest::SetUp();
        buyer = NewPlayer("Rich buyer");  // whose first save holds the points, not an upload's jump
        Save(buyer, {200000, 200000, 1, Json::object()});
    }
};

TEST_P(PayoutTest, AFullPoolPaysTheTopTradersOnce) {
    // The tax of 500 + 500 fills the pool to its target of 1000, and the payout follows from the
    // sale itself, without housekeeping.
    Call(buyer, "market_buy", {{"id", List("shard_3", 100000, 1)}, {"qty", 1}});  // 500 tax from each side
    Json info = Call(buyer, "market_info");
    Json payout = info["last_payout"];
    EXPECT_EQ(payout["period"], 1);
    // Half the pool, 500, is shared out: 40% to the first trader and 25% to the second. The other
    // 675 points stay in the pool for period 2.
    EXPECT_EQ(payout["paid"], 200 + 125);
    ASSERT_EQ(payout["winners"].size(), 2u);
    EXPECT_EQ(payout["winners"][0]["amount"], 200);
    EXPECT_EQ(payout["winners"][1]["amount"], 125);
    EXPECT_EQ(info["pool"], 1000 - 325);
    EXPECT_EQ(info["period"], 2);
    int bonus = 0;
    for (const Player* p : {&buyer, &seller})
        for (const Json& item : Claim(*p))
            if (item["note"].get<std::string>().starts_with("Trader Bonus"))
                bonus += item["points"].get<int>();
    EXPECT_EQ(bonus, 325);
}

TEST_P(PayoutTest, TheEndOfAPeriodPaysOutEvenBelowTheTarget) {
    Call(buyer, "market_buy", {{"id", List("shard_3", 1000, 1)}, {"qty", 1}});
    // Eight days is past the end of the seven-day period. The second housekeeping must not pay out
    // again or open a third period.
    clock.Advance(8 * 86400);
    Housekeep();
    Housekeep();
    Json info = Call(buyer, "market_info");
    EXPECT_EQ(info["period"], 2);
    EXPECT_EQ(info["last_payout"]["paid"], 2 + 1);  // 40% and 25% of half the 10-point pool, rounded down
    EXPECT_EQ(info["pool"], 10 - 3);
}

TEST_P(PayoutTest, ProgressFollowsThePoolOrThePeriodWhicheverIsNearer) {
    Call(buyer, "market_buy", {{"id", List("shard_3", 1000, 1)}, {"qty", 1}});  // 10 of a 1000 target
    EXPECT_NEAR(Call(buyer, "market_info")["progress"].get<double>(), 0.01, 1e-4);
    // Three quarters of the seven days give 0.75, which outweighs the pool's 0.01: progress is the
    // larger of the two shares.
    clock.Advance(7 * 86400 * 3 / 4);
    EXPECT_NEAR(Call(buyer, "market_info")["progress"].get<double>(), 0.75, 1e-4);
}

BRAKMOOR_ON_EVERY_BACKEND(MarketTest);
// PayoutTest is a suite of its own, so it needs its own line here; the tests of MarketTest are not
// run again with the small target.
BRAKMOOR_ON_EVERY_BACKEND(PayoutTest);

}  // namespace
}  // namespace servertest
