// The Market screen without a server: the offline screen, and the Trader Bonus header as the server's
// figures fill it.
#include "menus/market_screen.h"
#include "engine/ui/input_field.h"
#include "menus_fixture.h"
#include "presentation/palette.h"
#include "progression/market_assets.h"
#include "records/server_records.h"

namespace menus_test {
namespace {

class MarketScreenTest : public MenusTest {
  protected:
    menus::MarketScreen& Market() { return Ui().Market(); }
    std::string Status() { return Market().Status()->Value; }
};

TEST_F(MarketScreenTest, OfflineTheMarketExplainsHowToSignIn) {
    Tap(Find("Btn_Market"));
    ASSERT_TRUE(Market().IsOpen());
    EXPECT_EQ(Market().Pool()->Value, "Market is offline");
    EXPECT_EQ(
        Status(),
        "Players trade heroes, hero shards and upgrades for points on the online Market.\nOffline.\nSign in "
        "from Online & Settings.");
    Node* note = test_support::FindIn(Market().List(), "Note");
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->GetComponent<engine::ui::Text>()->Value, "You can trade once you are online.");

    // Switching tabs always rebuilds, even with nothing new to show: the old note is freed at the end of
    // the tap's frame, so only a weak handle may look at it afterwards.
    const engine::ui::NodeRef oldNote = note->Ref();
    Tap(Market().SellTab());
    EXPECT_FALSE(oldNote) << "the list was rebuilt";
    EXPECT_EQ(Market().Tab(), "sell");
    EXPECT_EQ(Market().SellTab().Background->Color, presentation::Palette::GoldDeep);
    EXPECT_EQ(Market().BuyTab().Background->Color,
              presentation::Palette::Lighten(presentation::Palette::Sky, 0.5f));

    Ui().HandleKey(SDLK_ESCAPE);
    Frames(30);
    EXPECT_FALSE(Market().IsOpen());
}

TEST_F(MarketScreenTest, TheHeaderShowsThePoolTheMeterAndTheRace) {
    struct Case {
        float progress;
        std::int64_t dueIn;
        const char* ready;
        float fill;
    };
    // The shares 12.5% and 37.5% are exact in a float and show halves going to the even number, 12
    // and 38. Time left is cut down to whole units: 90000 s is 25 hours, shown as 1 day, and 3599
    // s is 0 hours. Progress outside 0 to 1 and a payout already due are held at the limits, in
    // the text and in the meter alike.
    const Case cases[] = {
        {0.125f, 90000, "Next payout 12% ready, at the latest in 1 days", 0.125f},
        {0.375f, 3599, "Next payout 38% ready, at the latest in 0 hours", 0.375f},
        {1.7f, -50, "Next payout 100% ready, at the latest in 0 hours", 1},
        {-0.2f, 7200, "Next payout 0% ready, at the latest in 2 hours", 0},
    };
    for (const Case& c : cases) {
        records::MarketInfo info;
        info.pool = 12345;
        info.progress = c.progress;
        // A fixed time sent along with the figures: the time left has to be counted from it, as
        // the device's own clock would give other results.
        info.now = 1'700'000'000;
        info.next_payout_by = info.now + c.dueIn;
        Market().OnMarketInfo(info);
        EXPECT_EQ(Market().Pool()->Value, "Trader Bonus pool: 12,345 points");
        EXPECT_EQ(Status().substr(0, Status().find('\n')), c.ready);
        EXPECT_FLOAT_EQ(Market().Meter()->GetNode()->AnchorMax.x, c.fill);
    }
    // The status is still that of the last case, whose record names no rank; the lines after the
    // first do not depend on progress.
    EXPECT_EQ(
        Status().substr(Status().find('\n') + 1),
        "You are not ranked yet. Make a trade to join the race\nEvery trade pays 0.5% from buyer and seller "
        "into the pool");

    records::MarketInfo ranked;
    ranked.my_rank = 2;
    ranked.traders = 9;
    ranked.my_score = 14;
    ranked.my_trades = 3;
    ranked.last_payout = {4, 900, 2, 50, {{"Ana", 1, 400}, {"Bo", 2, 250}}};
    Market().OnMarketInfo(ranked);
    EXPECT_NE(Status().find("\nYour trader rank: <b>#2</b> of 9 (tax paid 14, 3 trades)\n"),
              std::string::npos);
    EXPECT_NE(
        Status().find("into the pool\nLast payout: 900 points · #1 Ana 400 · #2 Bo 250 · 2 more got 50"),
        std::string::npos);
}

// Holding a session that no server is asked about (the address is a closed port), so the list shows its
// trade rows; the checks below all stop before anything is sent.
class OnlineMarketTest : public MarketScreenTest {
  protected:
    online::ServerConfig ClientConfig() override {
        online::ServerConfig config = online::ServerConfig::Build();
        config.Host = "127.0.0.1";
        config.Port = 1;
        config.UseSsl = false;
        return config;
    }
    void SetUp() override {
        MarketScreenTest::SetUp();
        net->Client.Keep(records::Session{"test-session", "", false});
    }
};

// The price is 1,000,000 x 5000 = 5,000,000,000 and the 0.5% tax 25,000,000, so 5,025,000,000 are
// needed. Cut to 32 bits, the price would be 705,032,704, which the 2,000,000,000 points held here
// would cover, and the purchase would wrongly go ahead.
TEST_F(OnlineMarketTest, TotalsBeyondThirtyTwoBitsAreCountedWhole) {
    Save().points = 2'000'000'000;
    presentation::ScreenFramework::ShowInstant(Market().GetScreen());
    Market().OnListings({{"big", "shard_3", 1'000'000, 5000, "Ana", false}});
    Node* buy = test_support::FindIn(Market().List(), "Btn_");
    ASSERT_NE(buy, nullptr);
    auto* box =
        test_support::FindIn(Market().List(), "Quantity (max 5000)")->GetComponent<engine::ui::InputField>();
    // No frame runs between this and the next check, so the label has to follow the box at once.
    box->SetText("5000");
    EXPECT_EQ(LabelOf(buy), "Buy 5000000000\n<size=22>+25000000 tax</size>");
    Tap(buy);
    EXPECT_EQ(ToastText(), "You need 5025000000 points");
    EXPECT_EQ(LabelOf(buy), "Buy 5000000000\n<size=22>+25000000 tax</size>") << "not armed";

    // The label falls back to a single item, 1,000,000 plus 5,000 tax, but the tap does not: with
    // no quantity entered it is refused.
    box->SetText("");
    EXPECT_EQ(LabelOf(buy), "Buy 1000000\n<size=22>+5000 tax</size>") << "an empty box labels one item";
    Tap(buy);
    EXPECT_EQ(ToastText(), "Enter a quantity from 1 to 5000");
}

// A Buy tapped once keeps its Confirm while the Market's figures and listings come in (they come in
// their own time, the figures often after the rows are drawn); giving the Buy up lets the list redraw.
TEST_F(OnlineMarketTest, ATappedBuyKeepsItsConfirmWhileTheMarketRefreshes) {
    Save().points = 10'000;
    presentation::ScreenFramework::ShowInstant(Market().GetScreen());
    Market().OnListings({{"one", "shard_3", 100, 5, "Ana", false}});
    auto buyLabel = [this] { return LabelOf(test_support::FindIn(Market().List(), "Btn_")); };
    Tap(test_support::FindIn(Market().List(), "Btn_"));
    ASSERT_EQ(buyLabel(), "Confirm\n<size=22>101 pts</size>");

    records::MarketInfo info;
    info.values = {{"shard_3", 120, 900}};
    Market().OnMarketInfo(info);
    Market().OnListings({{"one", "shard_3", 100, 5, "Ana", false}, {"two", "relic_1", 50, 1, "Bo", false}});
    Frames(2);
    Market().MarketRedrawTick();
    EXPECT_EQ(buyLabel(), "Confirm\n<size=22>101 pts</size>") << "the tap is not undone";
    EXPECT_EQ(test_support::FindIn(Market().List(), "Quantity (max 1)"), nullptr) << "not redrawn yet";

    test_support::FindIn(Market().List(), "Quantity (max 5)")->GetComponent<engine::ui::InputField>()->SetText("2");
    Market().MarketRedrawTick();
    EXPECT_NE(test_support::FindIn(Market().List(), "Quantity (max 1)"), nullptr) << "given up: drawn";
    EXPECT_EQ(buyLabel(), "Buy 100\n<size=22>+1 tax</size>");
}

// An empty box of a sell row shows a one-word hint on one line inside it, at a size that fits; the label
// above says what goes in.
TEST_F(OnlineMarketTest, TheSellRowsEmptyBoxesShowAHintOnOneLine) {
    progression::MarketAssets::Add(Save(), "shard_3", 4);
    presentation::ScreenFramework::ShowInstant(Market().GetScreen());
    Tap(Market().SellTab());
    auto* price =
        test_support::FindIn(Market().List(), "Price each (points)")->GetComponent<engine::ui::InputField>();
    auto* qty =
        test_support::FindIn(Market().List(), "Quantity (max 4)")->GetComponent<engine::ui::InputField>();
    qty->SetText("");
    stage.Layout();
    for (const auto& [box, hint] : {std::pair{price, "points"}, std::pair{qty, "how many"}}) {
        ASSERT_EQ(box->GetText(), "") << hint;
        auto* shown = static_cast<engine::ui::Text*>(box->Placeholder);
        EXPECT_EQ(shown->Value, hint);
        const engine::ui::TextLayout& layout = shown->Layout();
        EXPECT_EQ(layout.lineCount, 1) << hint;
        EXPECT_TRUE(layout.fits) << hint;
    }
}

}  // namespace
}  // namespace menus_test
