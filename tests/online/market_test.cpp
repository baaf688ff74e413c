// Two players trade on the real server: one through the game's Market screen and its rows (the whole
// interface on a stage, driven by taps and typing), the other through its own server client.
#include <unistd.h>

#include "battle/game_controller.h"
#include "engine/action_queue.h"
#include "engine/frame_time.h"
#include "engine/net/network.h"
#include "engine/routine.h"
#include "engine/ui/input_field.h"
#include "engine/ui/stage.h"
#include "menus/game_ui.h"
#include "menus/list_row.h"
#include "online/ads_service.h"
#include "online/match_service.h"
#include "online_fixture.h"
#include "presentation/fx.h"
#include "presentation/sfx.h"
#include "progression/market_assets.h"
#include "progression/rally_service.h"
#include "records/market_records.h"
#include "support/interface_search.h"

namespace onlinetest {
namespace {

using engine::ui::Node;
using progression::MarketAssets;

// Join adds all three to both players' saves, so either side can list them. The tests therefore
// compare counts with those taken beforehand, not with fixed numbers.
constexpr const char* Hero = "hero_4";
constexpr const char* OtherHero = "hero_6";
constexpr const char* Shard = "shard_1";

// Runs both players in one process and on one thread: Bo through the interface on the stage, Ana
// through bare calls on her client. Nothing moves unless GameFrame is called, so a test that
// starts a request must go through WaitFor or Settle to see its answer.
class MarketTest : public OnlineTest {
  protected:
    engine::ui::Stage stage;
    std::unique_ptr<progression::RallyService> rally;
    std::unique_ptr<online::AdsService> ads;
    std::unique_ptr<online::MatchService> match;
    std::unique_ptr<menus::GameUI> ui;
    std::unique_ptr<battle::GameController> game;
    // The other player: a server client of its own with its own save.
    std::unique_ptr<engine::KeyValueStore> otherStore;
    std::unique_ptr<progression::SaveData> otherSave;
    std::unique_ptr<online::OnlineServices> other;

    void SetUp() override {
        OnlineTest::SetUp();
        StartServer();
        MakeClient();
        stage.SetScreenSize(540, 960);
        stage.SetSafeArea({0, 0, 540, 960});
        presentation::Sfx::Init();
        presentation::FX::Init();
        rally = std::make_unique<progression::RallyService>(*store);
        ads = std::make_unique<online::AdsService>(*store);
        match = std::make_unique<online::MatchService>();
        match->Net = &net->Client;
        ui = std::make_unique<menus::GameUI>(stage);
        // The interface and the controller need each other: the controller takes the island view
        // in its constructor, so the interface is built first and gets the controller afterwards
        // through Init.
        game = std::make_unique<battle::GameController>(*save, ui->IslandView());
        ui->Init(*game, *net, *match, *rally, *ads, *save);
        game->Init();
        otherStore = std::make_unique<engine::KeyValueStore>(folder / "other.json");
        otherSave = std::make_unique<progression::SaveData>(*otherStore);
        other = std::make_unique<online::OnlineServices>(*otherSave, *otherStore, ClientConfig());

        // Joining runs whole game frames, which touch the game, the interface and both clients, so
        // it has to wait until all of them exist.
        Join(*other, *otherSave, "ana@example.com", "Ana");
        Join(*net, *save, "bo@example.com", "Bo");
    }
    void TearDown() override {
        // Taken down in reverse of their dependence: the game was built on the interface's island
        // view, and match points at the client inside net, which the base fixture still owns here.
        game.reset();
        ui.reset();
        match.reset();
        other.reset();
        OnlineTest::TearDown();
    }

    // One frame of the game's loop, the other player's client included.
    void GameFrame() {
        // Game time moves by a fixed 1/60 s per call, however long the call really takes. It
        // advances first, so everything below works with this frame's delta.
        engine::Time().Advance(1.0 / 60);
        game->Update(static_cast<float>(engine::Time().DeltaTime()));
        stage.Update(engine::Time().DeltaTime(), engine::Time().UnscaledDeltaTime());
        engine::Routines().Tick();
        engine::net::MainNetwork().Poll();
        net->Update();
        other->Update();
        ui->LateUpdate();
        stage.FinishFrame();
        engine::MainThreadQueue().Drain();
    }
    // Tests the condition before running a frame, so one that already holds costs nothing. The
    // limit is wall-clock time, because the server answers in real time while game time follows
    // the number of frames.
    bool WaitFor(const std::function<bool()>& done, double seconds = 15) {
        const auto giveUp =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(long(seconds * 1000));
        while (!done()) {
            if (std::chrono::steady_clock::now() > giveUp) return false;
            GameFrame();
            ::usleep(200);
        }
        return true;
    }
    // Until both players' syncs are done and every request under way has its answer.
    void Settle() {
        auto idle = [this] {
            // Both clients' requests are counted together on the main network, so one figure
            // covers the two players.
            return !net->Sync.Syncing() && !other->Sync.Syncing() &&
                   engine::net::MainNetwork().InFlight() == 0;
        };
        for (int pass = 0; pass < 3; ++pass) {  // an answer may start a further request
            EXPECT_TRUE(WaitFor(idle));
            GameFrame();
        }
    }

    // Signs a newcomer in by e-mail code with a commander name; its progress (points earned in battle,
    // a hero bought in the Shop, hero shards won, a second hero) reaches the server.
    void Join(online::OnlineServices& client, progression::SaveData& s, const std::string& address,
              const std::string& name) {
        std::optional<bool> needsName = EmailSignIn(address, &client);
        // An unset value and an account that already has a name both stop here, since the rest
        // relies on a newcomer. An ASSERT leaves this helper alone, not the test that called it.
        ASSERT_TRUE(needsName && *needsName);
        std::optional<bool> named;
        client.Accounts.ChooseName(name, [&](bool ok) { named = ok; });
        ASSERT_TRUE(WaitFor([&] { return named.has_value(); }));
        ASSERT_TRUE(*named);
        Settle();  // the sign-in's own sync is stored before the battles below begin
        s.totalPoints += 20000;
        s.points += 19000;
        MarketAssets::Add(s, Hero);
        MarketAssets::Add(s, OtherHero);
        MarketAssets::Add(s, Shard, 5);
        s.Save();
        clock.Advance(600);  // the battles that won them took their time
        client.Sync.Sync();
        Settle();
        ASSERT_EQ(Stored(client).points, s.points) << "the progress reached the server";
    }

    // The save the server holds for the player.
    progression::SaveData Stored(online::OnlineServices& client) {
        // One of the two callbacks ends the wait. On failure the caller gets an empty save, so its
        // own comparisons can still run after the recorded error.
        std::optional<progression::SaveData> cloud;
        std::string failure;
        client.Sync.CloudLoad([&](progression::SaveData s) { cloud = std::move(s); },
                              [&](const std::string& why) { failure = why; });
        EXPECT_TRUE(WaitFor([&] { return cloud.has_value() || !failure.empty(); }));
        EXPECT_TRUE(cloud.has_value()) << failure;
        return cloud.value_or(progression::SaveData{});
    }

    // The other player lists as the game does: the items leave its save first.
    void OtherLists(const std::string& asset, int price, int qty) {
        for (int i = 0; i < qty; ++i) MarketAssets::Remove(*otherSave, asset);
        otherSave->Save();
        // Three states: unset while the answer is awaited, "" for success, and the reason for a
        // refusal.
        std::optional<std::string> outcome;
        other->Market.ListAsset(
            asset, price, qty, [&] { outcome = ""; }, [&](const std::string& why) { outcome = why; });
        ASSERT_TRUE(WaitFor([&] { return outcome.has_value(); }));
        ASSERT_EQ(*outcome, "");
    }
    // The open listings as Ana's client gets them, her own included; the tests use them to find
    // listing ids. No failure callback is given, so a failed request shows up as a wait that runs
    // out.
    std::vector<records::Listing> OthersListings() {
        std::optional<std::vector<records::Listing>> listings;
        other->Market.BrowseListings([&](const std::vector<records::Listing>& l) { listings = l; }, {});
        EXPECT_TRUE(WaitFor([&] { return listings.has_value(); }));
        return listings.value_or(std::vector<records::Listing>{});
    }

    menus::MarketScreen& Market() { return ui->Market(); }
    Node* Find(const std::string& name) { return test_support::Find(stage, name); }
    // Looks inside the Market list alone, so a node of the same name elsewhere on the stage is not
    // picked up.
    Node* InList(const std::string& name) { return test_support::FindIn(Market().List(), name); }
    // The Market row whose title starts with `title`.
    Node* Row(const std::string& title) {
        for (int i = 0; i < Market().List()->ChildCount(); ++i) {
            // Rows already destroyed but still attached to the list are passed over. The title is
            // compared by its start, so a bare asset name matches whatever quantity follows it.
            Node* row = Market().List()->Child(i);
            Node* text = row->IsDestroyed() ? nullptr : test_support::FindIn(row, menus::ListRowTitle);
            if (text && text->GetComponent<engine::ui::Text>()->Value.rfind(title, 0) == 0) return row;
        }
        return nullptr;
    }
    // Passes a missing row on as null, so In(Row(x), "Btn_") can be chained and the failure
    // surfaces in Tap's check.
    static Node* In(Node* row, const std::string& name) {
        return row ? test_support::FindIn(row, name) : nullptr;
    }
    static engine::ui::InputField* Box(Node* row, const std::string& name) {
        Node* node = In(row, name);
        return node ? node->GetComponent<engine::ui::InputField>() : nullptr;
    }
    std::string Label(const Node* button) { return test_support::LabelOf(button); }
    std::string ToastText() { return ui->Toaster().Text()->Value; }
    // Layout runs first so the tap meets current positions, and the frame afterwards lets its
    // effects show before the next check.
    void Tap(const Node* node) {
        ASSERT_NE(node, nullptr);
        stage.Layout();
        stage.Events().Tap(node);
        GameFrame();
    }
    void Tap(const presentation::UIKit::ButtonRef& button) { Tap(button.Background->GetNode()); }
    // Types into a row's number box as a player does; the box keeps the focus.
    void Type(Node* row, const std::string& box, const std::string& text) {
        ASSERT_NE(Box(row, box), nullptr) << box;
        Tap(In(row, box));
        // Emptied first because a box may come filled in, as the sell price does; the typed text
        // is then the whole value.
        Box(row, box)->SetText("");
        stage.Events().TypeText(text);
        GameFrame();
    }
    void OpenMarket() {
        Tap(Find("Btn_Market"));
        // The screen's requests must be answered before a test looks for rows.
        Settle();
        ASSERT_TRUE(Market().IsOpen());
    }
    // Waits for a toast that starts with `start`.
    bool ToastStarting(const std::string& start) {
        // Looks at the current text only, so an earlier toast with the same start would satisfy it
        // at once. A test that expects the same kind of toast twice needs something more to tell
        // them apart.
        return WaitFor([&] { return ToastText().rfind(start, 0) == 0; });
    }
};

// The amounts follow from 0.5% a side on 500: 2.5, charged as 3. The buyer pays 503, the seller
// receives 497 and the pool gets 3 + 3 = 6.
TEST_F(MarketTest, AListingBoughtThroughTheRowsMovesPointsAndItemsOnceOnBothSides) {
    OtherLists(Hero, 500, 1);
    const int buyerPoints = save->points, heroes = MarketAssets::Count(*save, Hero);
    // Read from the server, because Ana claims through her bare client below and the test never
    // adds the proceeds to her local save.
    const int sellerPoints = Stored(*other).points;

    OpenMarket();
    EXPECT_EQ(Market().Pool()->Value, "Trader Bonus pool: 0 points");
    Node* row = Row(MarketAssets::Name(Hero) + "  (1)");
    ASSERT_NE(row, nullptr) << "a buy row for the listing";
    Node* buy = In(row, "Btn_");
    EXPECT_EQ(Label(buy), "Buy 500\n<size=22>+3 tax</size>");

    Tap(buy);
    EXPECT_EQ(Label(buy), "Confirm\n<size=22>503 pts</size>") << "the first tap only arms the row";
    EXPECT_EQ(Calls("market_buy"), 0);
    Tap(buy);
    ASSERT_TRUE(ToastStarting("Bought"));
    EXPECT_EQ(ToastText(), "Bought 1 x " + MarketAssets::Name(Hero) + " for 500 (+3 tax)");
    // The toast can come before the follow-up requests are over; the server's copy is compared
    // only after they are.
    Settle();
    EXPECT_EQ(Calls("market_buy"), 1);

    EXPECT_EQ(save->points, buyerPoints - 503);
    EXPECT_EQ(MarketAssets::Count(*save, Hero), heroes + 1);
    progression::SaveData stored = Stored(*net);
    EXPECT_EQ(stored.points, buyerPoints - 503) << "the server's copy agrees";
    EXPECT_EQ(MarketAssets::Count(stored, Hero), heroes + 1);
    EXPECT_EQ(Market().Pool()->Value, "Trader Bonus pool: 6 points") << "0.5% from each side";
    EXPECT_NE(Market().Status()->Value.find("Your trader rank: <b>#"), std::string::npos);
    EXPECT_EQ(Market().MarketValue(Hero), 500);
    // The sale at 500 sets the market value, and the highest price allowed is a tenth above it:
    // 550.
    EXPECT_EQ(Market().MarketMax(Hero), 550);

    // The seller's proceeds wait in its inbox; two claims at once hand them out once.
    std::vector<records::InboxItem> claimed;
    // Counts answers separately from items, so the claim that comes back empty is waited for as
    // well.
    int answers = 0;
    auto collect = [&](const std::vector<records::InboxItem>& items) {
        claimed.insert(claimed.end(), items.begin(), items.end());
        ++answers;
    };
    other->Market.ClaimInbox(collect, {});
    // Sent before any frame runs in between, so both claims are under way together.
    other->Market.ClaimInbox(collect, {});
    ASSERT_TRUE(WaitFor([&] { return answers == 2; }));
    ASSERT_EQ(claimed.size(), 1u);
    EXPECT_EQ(claimed[0].points, 497);
    EXPECT_EQ(Stored(*other).points, sellerPoints + 497);
}

// Follows one screen through its states: a refresh held back by typing, a purchase, a stale row, a
// price cap, a listing and its return. Later steps depend on earlier ones, as the sale at 100 is
// what sets the cap of 110.
TEST_F(MarketTest, RowsCheckBeforeSendingAndFollowTheServersAnswer) {
    OtherLists(Shard, 100, 2);
    const int shards = MarketAssets::Count(*save, Shard);
    OpenMarket();
    const std::string shardName = MarketAssets::Name(Shard);

    // An unchanged refresh leaves the row alone; one with news waits while the player types.
    Node* row = Row(shardName + "  (2)");
    ASSERT_NE(row, nullptr);
    Market().RefreshMarketData();
    Settle();
    // Row returns the node itself, so an equal pointer proves the row was kept and not replaced by
    // one that looks the same.
    EXPECT_EQ(Row(shardName), row) << "nothing changed, nothing rebuilt";

    Type(row, "Quantity (max 2)", "5");
    // Five were typed but two are listed, so the label shows 2 x 100 = 200 with 1 point of tax.
    // The tap is still refused, not cut down to two.
    EXPECT_EQ(Label(In(row, "Btn_")), "Buy 200\n<size=22>+1 tax</size>")
        << "labelled for what the listing holds";
    Tap(In(row, "Btn_"));
    EXPECT_EQ(ToastText(), "Enter a quantity from 1 to 2");
    // A valid number this time, and the box keeps the focus; that focus is what holds back the
    // refresh below.
    Type(row, "Quantity (max 2)", "1");
    OtherLists(OtherHero, 700, 1);
    Market().RefreshMarketData();
    Settle();
    EXPECT_EQ(Row(shardName), row) << "the player is typing";
    EXPECT_EQ(Row(MarketAssets::Name(OtherHero)), nullptr);
    // Dropping the selection ends the typing, and a single frame must then be enough for the
    // waiting rebuild.
    stage.Events().SetSelected(nullptr);
    GameFrame();
    EXPECT_NE(Row(shardName), row) << "rebuilt in the first frame after the box lost focus";
    EXPECT_NE(Row(MarketAssets::Name(OtherHero)), nullptr);

    // Buy one shard; the seller takes the other back before the buyer's second purchase.
    Tap(In(Row(shardName), "Btn_"));
    // The first tap arms and the second confirms. The row is looked up afresh because the earlier
    // pointer belongs to the row that was replaced.
    Tap(In(Row(shardName), "Btn_"));
    ASSERT_TRUE(ToastStarting("Bought"));
    Settle();
    EXPECT_EQ(MarketAssets::Count(*save, Shard), shards + 1);

    std::string shardListing;
    for (const records::Listing& l : OthersListings())
        if (l.asset == Shard) shardListing = l.id;
    std::optional<records::TradeResult> back;
    // Goes through Ana's client directly, so Bo's screen keeps a row for a listing that no longer
    // exists.
    other->Market.CancelListing(shardListing, [&](const records::TradeResult& r) { back = r; }, {});
    ASSERT_TRUE(WaitFor([&] { return back.has_value(); }));

    // Taken after the first purchase, so the check below sees the refused one alone.
    const int points = save->points;
    Node* stale = In(Row(shardName + "  (1)"), "Btn_");
    ASSERT_NE(stale, nullptr) << "the screen has not heard of the take-back yet";
    Tap(stale);
    Tap(stale);
    ASSERT_TRUE(ToastStarting("This listing"));
    EXPECT_EQ(ToastText(), "This listing was already sold or taken back");
    Settle();
    EXPECT_EQ(save->points, points) << "nothing spent on a refused buy";
    EXPECT_EQ(MarketAssets::Count(*save, Shard), shards + 1);
    EXPECT_EQ(Row(shardName), nullptr) << "the stale row went";

    // Selling: the cap follows the sale just made (100, so at most 110) and is checked before sending.
    Tap(Market().SellTab());
    const std::string price = "Price each (max 110)";
    Node* sell = Row(shardName);
    ASSERT_NE(Box(sell, price), nullptr);
    EXPECT_EQ(Box(sell, price)->GetText(), "100") << "the market value";
    const int listCalls = Calls("market_list");
    Type(sell, price, "200");
    // The caption over the price box. It turns to "not allowed" while 200 exceeds the cap, but the
    // typed number stays until the box loses focus.
    auto* label = In(sell, "L")->GetComponent<engine::ui::Text>();
    EXPECT_EQ(label->Value, "not allowed");
    EXPECT_EQ(label->Color, presentation::Palette::Coral);
    stage.Events().SetSelected(nullptr);
    GameFrame();
    EXPECT_EQ(Box(sell, price)->GetText(), "110") << "leaving the box brings it down to the cap";
    EXPECT_EQ(label->Value, price);

    // With no focus to lose, the correction to 110 does not run, so this reaches the button's own
    // check.
    Box(sell, price)->SetText("200");  // pasted in without the box taking the focus
    Tap(In(sell, "Btn_Put on sale"));
    EXPECT_EQ(ToastText(), "Not allowed: the highest price is 110 points");
    EXPECT_EQ(Calls("market_list"), listCalls) << "refused before sending";
    EXPECT_EQ(MarketAssets::Count(*save, Shard), shards + 1);

    Type(sell, price, "105");
    Tap(In(sell, "Btn_Put on sale"));
    ASSERT_TRUE(ToastStarting("1 on sale"));
    // 0.5% of 105 is 0.525, charged as 1, which leaves 104.
    EXPECT_EQ(ToastText(), "1 on sale at 105 each. You get 104 when all sell");
    Settle();
    // One shard was bought and one is now on sale, so the count is back where the test began.
    EXPECT_EQ(MarketAssets::Count(*save, Shard), shards);
    EXPECT_EQ(MarketAssets::Count(Stored(*net), Shard), shards);

    // Taking it back returns the shard on both copies.
    Tap(Market().MineTab());
    Tap(InList("Btn_Take back"));
    ASSERT_TRUE(ToastStarting("Taken back"));
    EXPECT_EQ(ToastText(), "Taken back: 1 x " + shardName);
    Settle();
    EXPECT_EQ(MarketAssets::Count(*save, Shard), shards + 1);
    EXPECT_EQ(MarketAssets::Count(Stored(*net), Shard), shards + 1);
}

// Here Bo sells and Ana buys, so the proceeds reach the inbox of the player whose game does the
// claiming.
TEST_F(MarketTest, InboxClaimsRacingFromTheGamePayOnce) {
    OpenMarket();
    Tap(Market().SellTab());
    Node* row = Row(MarketAssets::Name(OtherHero));
    // No sale of this hero has been made in this test, so the box names no maximum, unlike the
    // shard's "(max 110)" above.
    Type(row, "Price each (points)", "300");
    Tap(In(row, "Btn_Put on sale"));
    ASSERT_TRUE(ToastStarting("1 on sale"));
    Settle();

    std::string id;
    for (const records::Listing& l : OthersListings())
        if (l.asset == OtherHero) id = l.id;
    std::optional<records::TradeResult> bought;
    other->Market.BuyListing(id, 1, [&](const records::TradeResult& r) { bought = r; }, {});
    ASSERT_TRUE(WaitFor([&] { return bought.has_value(); }));

    const int points = save->points;
    const int claims = Calls("inbox_claim");
    Market().ClaimInbox();
    Market().ClaimInbox();
    Settle();
    // Both calls reach the server, so paying once does not come from the game dropping the second.
    EXPECT_EQ(Calls("inbox_claim"), claims + 2);
    // 0.5% of 300 is 1.5, charged as 2. The toast must still name the payment after the claim that
    // found nothing has been answered.
    EXPECT_EQ(save->points, points + 298) << "300 less the seller's 0.5%, once";
    EXPECT_EQ(ToastText(), "Market sale: +298 points");
    EXPECT_EQ(Stored(*net).points, points + 298);
}

}  // namespace
}  // namespace onlinetest
