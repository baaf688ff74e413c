// The Market's arithmetic against a hostile client: quantities and numbers it chooses, sums at the
// edge of the save's 32-bit fields, and uploads meant to undo a trade.

#include <thread>

#include "social_fixture.h"

namespace servertest {
namespace {

using engine::Json;

Json Counts(int index, int count, int length = 12) {
    Json list = Json::array();
    for (int i = 0; i < length; ++i) list.push_back(i == index ? count : 0);
    return list;
}

class EconomyTest : public OnEveryBackend<SocialTest> {
  protected:
    Player seller, buyer;
    void SetUp() override {
        SocialTest::SetUp();
        seller = NewPlayer("Seller");
        buyer = NewPlayer("Buyer");
    }
    std::string ListOne(const Player& p, const std::string& asset, int price, int qty) {
        Call(p, "market_list", {{"asset", asset}, {"price", price}, {"qty", qty}});
        Json listings = Call(p, "market_browse")["listings"];
        for (const Json& l : listings)
            if (l["mine"] == true && l["asset"] == asset && l["price"] == price) return l["id"];
        return "";
    }
    Reply Upload(const Player& p, const Json& save) {
        return Rpc(p.token, "save_progress", Json{{"data", save.dump()}}.dump());
    }
    static bool Behind(const Reply& reply) {
        return reply.status == 400 && reply.Json().value("refusal", "") == records::RefusalProgressBehind;
    }
    std::int64_t ReturnedRows() {
        return std::stoll(
            QueryRows("SELECT count(*) FROM inbox WHERE note = 'Returned from the Market: above the price limit'").at(0));
    }
};

TEST_P(EconomyTest, ListingsAndBuysHaveAMaximumQuantity) {
    Save(seller, {0, 0, 1, Json{{"relics", Counts(1, 200'000'000)}}});
    EXPECT_EQ(Refusal(seller, "market_list", {{"asset", "relic_1"}, {"price", 1}, {"qty", 200'000'000}}),
              "Enter a quantity from 1 to 10,000");
    std::string id = ListOne(seller, "relic_1", 1, 10'000);
    EXPECT_EQ(CloudSave(seller)["relics"][1], 200'000'000 - 10'000);
    Save(buyer, {100'000, 100'000, 1, Json::object()});
    EXPECT_EQ(Refusal(buyer, "market_buy", {{"id", id}, {"qty", 10'001}}), "Enter a quantity from 1 to 10,000");
    Call(buyer, "market_buy", {{"id", id}, {"qty", 10'000}});
    EXPECT_EQ(CloudSave(buyer)["relics"][1], 10'000);
}

TEST_P(EconomyTest, QuantitiesMoveLevelsAndExtrasAsTheGameCountsThem) {
    Save(seller, {0, 0, 1,
                  Json{{"speedLevel", 10}, {"speedExtra", 5}, {"heroMask", 1 << 3}, {"heroExtra", Counts(3, 2)},
                       {"builderSlots", 3}, {"builderExtra", 1}}});
    Save(buyer, {100'000, 100'000, 1, Json{{"speedLevel", 2}, {"builderSlots", 1}}});
    std::string speed = ListOne(seller, "speed", 1, 12);
    std::string hero = ListOne(seller, "hero_3", 2, 3);
    std::string builder = ListOne(seller, "builder", 3, 3);
    Json sold = CloudSave(seller);
    EXPECT_EQ(sold["speedExtra"], 0);
    EXPECT_EQ(sold["speedLevel"], 3);
    EXPECT_EQ(sold["heroExtra"][3], 0);
    EXPECT_EQ(sold["heroMask"], 0);
    EXPECT_EQ(sold["builderExtra"], 0);
    EXPECT_EQ(sold["builderSlots"], 1);
    for (const std::string& id : {speed, hero, builder}) Call(buyer, "market_buy", {{"id", id}, {"qty", 3}});
    Call(buyer, "market_buy", {{"id", speed}, {"qty", 9}});
    Json bought = CloudSave(buyer);
    EXPECT_EQ(bought["speedLevel"], 10);
    EXPECT_EQ(bought["speedExtra"], 4);
    EXPECT_EQ(bought["heroMask"], 1 << 3);
    EXPECT_EQ(bought["heroExtra"][3], 2);
    EXPECT_EQ(bought["builderSlots"], 3);
    EXPECT_EQ(bought["builderExtra"], 1);
}

TEST_P(EconomyTest, AListingReturnedOverTheCapIsOneInboxRecord) {
    Save(seller, {0, 0, 1, Json{{"heroShards", Counts(5, 10'000)}, {"relics", Counts(2, 1)}}});
    ListOne(seller, "shard_5", 5000, 9'999);  // nothing sold yet: no cap
    std::string cheap = ListOne(seller, "shard_5", 100, 1);
    Save(buyer, {1000, 1000, 1, Json::object()});
    Call(buyer, "market_buy", {{"id", cheap}, {"qty", 1}});
    // The server's own housekeeping may have returned it already; another round returns nothing more.
    Housekeep();
    Housekeep();
    EXPECT_EQ(ReturnedRows(), 1);
    Json items = Call(seller, "inbox_claim")["items"];
    int shards = 0;
    for (const Json& item : items) shards += item["asset"] == "shard_5";
    EXPECT_EQ(shards, 9'999);
    EXPECT_EQ(CloudSave(seller)["heroShards"][5], 9'999);
    EXPECT_TRUE(Call(seller, "inbox_claim")["items"].empty());
}

TEST_P(EconomyTest, RequestNumbersMustBeWholeAndInRange) {
    Save(seller, {0, 0, 1, Json{{"relics", Counts(2, 5)}}});
    struct Case {
        Json request;
        std::string message;
    } cases[] = {
        {{{"asset", "relic_2"}, {"price", 1.9}, {"qty", 1}}, "Enter a price from 1 to 1,000,000 points"},
        {{{"asset", "relic_2"}, {"price", 4294967396LL}, {"qty", 1}}, "Enter a price from 1 to 1,000,000 points"},
        {{{"asset", "relic_2"}, {"price", 10}, {"qty", 4294967297LL}}, "Enter a quantity of at least 1"},
        {{{"asset", "relic_2"}, {"price", 10}, {"qty", 1.0e12}}, "Enter a quantity of at least 1"},
        {{{"asset", "relic_2"}, {"price", 10}, {"qty", 18446744073709551615ULL}}, "Enter a quantity of at least 1"},
    };
    for (const Case& c : cases) EXPECT_EQ(Refusal(seller, "market_list", c.request), c.message) << c.request.dump();
    EXPECT_EQ(CloudSave(seller)["relics"][2], 5);

    // A save's figures too: a float is no figure, however large.
    for (const Json& figure : {Json(1e300), Json(-1e300), Json(900.5), Json("900")}) {
        Reply upload = Upload(seller, Json{{"level", 1}, {"points", 0}, {"totalPoints", figure}});
        EXPECT_EQ(upload.status, 400) << figure.dump();
        EXPECT_EQ(upload.Message(), "points, totalPoints and level must be whole numbers from 0 to 2147483647");
    }
    EXPECT_EQ(CloudSave(seller)["relics"][2], 5);
}

TEST_P(EconomyTest, PointsStopAtTheLargestTheSaveCanHold) {
    Save(seller, {2'147'483'000, 2'147'483'000, 1, Json{{"relics", Counts(2, 1)}}});
    Save(buyer, {100'000, 100'000, 1, Json::object()});
    Call(buyer, "market_buy", {{"id", ListOne(seller, "relic_2", 10'000, 1)}, {"qty", 1}});
    Call(seller, "inbox_claim");
    EXPECT_EQ(CloudSave(seller)["points"], 2'147'483'647);
}

// The game's own ways of changing its save between two uploads, each answered with the change the
// server made to its stored copy (if any) as the game mirrors it.
TEST_P(EconomyTest, EveryHonestPathUploadsAfterTheMarketMovedItsCopy) {
    Save(seller, {1000, 1000, 2, Json{{"relics", Counts(4, 3)}, {"heroShards", Counts(1, 12)}}});
    Save(buyer, {5000, 5000, 2, Json::object()});
    Json local = CloudSave(seller);

    // Offline battles: points, lifetime points, a level and loot.
    local["points"] = 1500;
    local["totalPoints"] = 1500;
    local["level"] = 4;
    local["relics"][4] = 4;
    local["heroShards"][1] = 13;
    EXPECT_EQ(Upload(seller, local).status, 200);

    // The Shop: points for a Troop Speed-up level, shards forged into a hero.
    local["points"] = 1200;
    local["speedLevel"] = 1;
    local["heroShards"][1] = 3;
    local["heroMask"] = 1 << 1;
    EXPECT_EQ(Upload(seller, local).status, 200);

    // The Market: the game takes listed items off its save first; a buyer adds what it bought.
    std::string id = ListOne(seller, "relic_4", 100, 2);
    local["relics"][4] = 2;
    EXPECT_EQ(Upload(seller, local).status, 200);
    Json trade = Call(buyer, "market_buy", {{"id", id}, {"qty", 1}});
    Json mirror = CloudSave(buyer);
    EXPECT_EQ(mirror["points"], 5000 - trade["price"].get<int>() - trade["tax"].get<int>());
    EXPECT_EQ(Upload(buyer, mirror).status, 200);
    Call(seller, "market_cancel", {{"id", id}});
    local["relics"][4] = 3;
    EXPECT_EQ(Upload(seller, local).status, 200);

    // The inbox: the sale's points are added, then the game syncs.
    // Held by name: a loop over a part of the temporary reply would read it after it is gone.
    Json claimed = Call(seller, "inbox_claim");
    for (const Json& item : claimed["items"])
        local["points"] = local["points"].get<int>() + item["points"].get<int>();
    EXPECT_EQ(Upload(seller, local).status, 200);

    // Another phone pulls the cloud copy and plays on from it.
    Json pulled = CloudSave(seller);
    EXPECT_EQ(pulled, local);
    pulled["totalPoints"] = pulled["totalPoints"].get<int>() + 200;
    pulled["points"] = pulled["points"].get<int>() + 200;
    EXPECT_EQ(Upload(seller, pulled).status, 200);
    // The first phone is behind now; it is told so, pulls, and goes on.
    EXPECT_TRUE(Behind(Upload(seller, local)));
}

TEST_P(EconomyTest, AnUploadCannotUndoWhatTheMarketMoved) {
    Save(seller, {100, 100, 3, Json{{"relics", Counts(4, 1)}, {"heroMask", 1 << 2}, {"heroExtra", Counts(2, 1)},
                                     {"speedLevel", 10}, {"speedExtra", 1}}});
    Save(buyer, {5000, 5000, 3, Json::object()});
    Json sellerBefore = CloudSave(seller), buyerBefore = CloudSave(buyer);

    std::string relic = ListOne(seller, "relic_4", 1000, 1);
    ListOne(seller, "hero_2", 10, 1);
    ListOne(seller, "speed", 10, 1);
    EXPECT_TRUE(Behind(Upload(seller, sellerBefore))) << "the listed items would come back";
    Json spentOne = sellerBefore;
    spentOne["points"] = 99;  // as if the Shop had sold them
    EXPECT_TRUE(Behind(Upload(seller, spentOne)));

    Call(buyer, "market_buy", {{"id", relic}, {"qty", 1}});
    EXPECT_TRUE(Behind(Upload(buyer, buyerBefore))) << "the points paid would come back";
    Json minted = CloudSave(buyer);
    minted["points"] = 2'147'483'647;
    EXPECT_TRUE(Behind(Upload(buyer, minted)));
    minted["points"] = 2'147'483'648LL;
    minted["totalPoints"] = 2'147'483'648LL;
    EXPECT_EQ(Upload(buyer, minted).status, 400);

    EXPECT_EQ(CloudSave(seller)["relics"][4], 0);
    EXPECT_EQ(CloudSave(buyer)["points"], 5000 - 1005);
}

// A sync may be on its way while the player lists: the listing and the upload each run in one write
// transaction, so one of them comes first. An upload that lands after a listing and still holds the
// listed item is behind; one that lands before is what the listing takes the item from.
TEST_P(EconomyTest, AnUploadInFlightDuringAListingNeitherLosesNorDoublesTheItems) {
    Save(seller, {100, 100, 3, Json{{"relics", Counts(4, 5)}}});
    const Json stale = CloudSave(seller);
    std::atomic<bool> done{false};
    std::atomic<int> refused{0};
    std::thread uploads([&] {
        Client own(port);
        while (!done)
            refused += Behind(Reply(own.Post("/v2/rpc/save_progress",
                                             Json(Json{{"data", stale.dump()}}.dump()).dump(), Bearer(seller.token))));
    });
    for (int round = 0; round < 30; ++round) {
        std::string id = ListOne(seller, "relic_4", 10, 2);
        EXPECT_EQ(CloudSave(seller)["relics"][4], 3) << "round " << round;
        Call(seller, "market_cancel", {{"id", id}});
    }
    done = true;
    uploads.join();
    EXPECT_GT(refused, 0);
    EXPECT_EQ(CloudSave(seller)["relics"][4], 5);
    EXPECT_TRUE(Call(seller, "market_browse")["listings"].empty());
}

BRAKMOOR_ON_EVERY_BACKEND(EconomyTest);

}  // namespace
}  // namespace servertest
