// The Ranks screen without a server: the player's own figures from the save, "-" where only the server
// knows, and the season countdown and cell texts it builds on. Friends without a server: not opened.
#include "menus_fixture.h"

namespace menus_test {
namespace {

using Cells = std::vector<std::string>;
using menus::RanksScreen;

class RanksOfflineTest : public MenusTest {
  protected:
    menus::RanksScreen& Ranks() { return Ui().Ranks(); }
    Node* On(const std::string& name) { return test_support::FindIn(Ranks().GetScreen()->GetNode(), name); }
    // Reads the table back as text, one list per row with the headings first. Rows already marked
    // destroyed are skipped, since a rebuilt table can still hold its old ones until the frame
    // ends.
    std::vector<Cells> Rows() {
        std::vector<Cells> rows;
        Node* table = Ranks().Table();
        for (int i = 0; i < table->ChildCount(); ++i) {
            Node* row = table->Child(i);
            if (row->IsDestroyed() || row->Name != "Row") continue;
            Cells cells;
            // Cells are looked up by number until one is missing, so rows of three, four or five
            // columns all read whole.
            for (size_t c = 0; Node* cell = row->FindChild(menus::RanksScreen::CellName(c)); ++c)
                cells.push_back(cell->GetComponent<engine::ui::Text>()->Value);
            rows.push_back(cells);
        }
        return rows;
    }
};

TEST_F(RanksOfflineTest, EveryBoardShowsTheSavesOwnFigures) {
    // Every figure differs from the others, so a column that reads the wrong field shows up:
    // lifetime points are 12,345 but points to spend are 678.
    Save().playerName = "Ann";
    Save().totalPoints = 12345;
    Save().points = 678;
    Save().coreSectorsHeld = 9;
    Save().level = 7;
    struct Case {
        bool signedIn;
        const char* mode;
        const char* board;
        Cells heads, me;
        std::string body;
    };
    // The sentence is left open after "phone". A case adds "." when only the rank is unknown, or
    // "; the rest need the server." when another column shows "-" too. The hint closes the size
    // tag; the cases without it close the tag themselves.
    const std::string offline = "<b>You are playing offline.</b> <size=26>Your own records on this phone";
    const std::string hint = " Sign in from Online & Settings to see every commander.</size>";
    const std::string unreachable =
        "<b>The game server cannot be reached right now.</b> <size=26>Your own records on this phone";
    // The order matters: all cases share one open screen and one store, and the stored sign-in is
    // not removed again, so the signed-in cases have to come last. The last case has no board to
    // tap and leaves Levels chosen, which the check after reopening relies on.
    const std::vector<Case> cases{
        {false,
         "All time",
         "Btn_Points",
         {"Rank", "Player", "Lifetime points"},
         {"-", "Ann (you)", "12,345"},
         offline + "." + hint},
        {false,
         "All time",
         "Btn_Core Sectors",
         {"Rank", "Player", "Core Sectors"},
         {"-", "Ann (you)", "9"},
         offline + "." + hint},
        {false,
         "All time",
         "Btn_Net worth",
         {"Rank", "Player", "Assets", "Points now", "Total"},
         {"-", "Ann (you)", "-", "678", "-"},
         offline + "; the rest need the server." + hint},
        {false,
         "All time",
         "Btn_Levels",
         {"Rank", "Commander", "Level", "Total points"},
         {"-", "Ann (you)", "7", "12,345"},
         offline + "." + hint},
        {false,
         "This season",
         "Btn_Points",
         {"Rank", "Player", "Total points"},
         {"-", "Ann (you)", "-"},
         offline + "; the rest need the server." + hint},
        {false,
         "This season",
         "Btn_Core Sectors",
         {"Rank", "Player", "Core Sectors Won"},
         {"-", "Ann (you)", "-"},
         offline + "; the rest need the server." + hint},
        {true,
         "This season",
         "Btn_Levels",
         {"Rank", "Commander", "Level", "Season points"},
         {"-", "Ann (you)", "7", "-"},
         unreachable + "; the rest need the server.</size>"},
        {true,
         "Past seasons",
         nullptr,
         {"Rank", "Player", "Cores Won", "Total points"},
         {"-", "Ann (you)", "-", "-"},
         "<b>The game server cannot be reached right now.</b> <size=26>Past seasons show here when you are "
         "online.</size>"},
    };
    Tap(Find("Btn_Ranks"));
    ASSERT_TRUE(presentation::ScreenFramework::IsShown(Ranks().GetScreen()));
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " " + (c.board ? c.board : ""));
        if (c.signedIn) {
            // A stored refresh key is enough to count as signed in, which turns the advice to sign
            // in into the message about an unreachable server. It is set before the taps so that
            // the redraw they cause sees it.
            store->SetString(online::NakamaClient::RefreshKey, "a stored sign-in");
        }
        Tap(On("Btn_" + std::string(c.mode)));
        if (c.board) Tap(On(c.board));
        // Compares the whole table, so a row beyond the headings and the player's own fails too.
        EXPECT_EQ(Rows(), (std::vector<Cells>{c.heads, c.me}));
        EXPECT_EQ(Ranks().Body()->Value, c.body);
    }
    EXPECT_EQ(Ranks().SeasonTitle()->Value, "Past seasons");
    // With no past season loaded there is nothing to step through, so both arrows are hidden.
    EXPECT_FALSE(Ranks().OlderButton().Background->GetNode()->ActiveSelf());
    EXPECT_FALSE(Ranks().NewerButton().Background->GetNode()->ActiveSelf());

    // Board, mode and view stay for the next visit.
    Ui().Screens().Hide(Ranks().GetScreen());
    // A quarter of a second of game time passes between hiding the screen and tapping the title's
    // button again.
    Frames(15);
    Tap(Find("Btn_Ranks"));
    EXPECT_EQ(Ranks().Mode(), "archive");
    EXPECT_EQ(Ranks().Board(), "levels");
}

TEST_F(RanksOfflineTest, TheSeasonCountdownAndTheCellTexts) {
    // Ranks and the title count down to the same end with one rounding: whole days, rounded down.
    struct Countdown {
        std::int64_t left;
        std::string text, title;
    };
    // The two largest units are shown and the remainder is dropped: 22 days and 1800 seconds gives
    // "22d 0h", and 86399 seconds, one short of a day, gives "23h 59m". Under an hour only minutes
    // remain, and a season past its end has a text without a number.
    for (const Countdown& c :
         {Countdown{22 * 86400 + 1800, "Season 4 ends in <b>22d 0h</b>", "22 days left"},
          Countdown{26 * 3600, "Season 4 ends in <b>1d 2h</b>", "1 day left"},
          Countdown{2 * 3600 + 5 * 60, "Season 4 ends in <b>2h 5m</b>", "less than a day left"},
          Countdown{59 * 60, "Season 4 ends in <b>59m</b>", "less than a day left"},
          Countdown{86399, "Season 4 ends in <b>23h 59m</b>", "less than a day left"},
          Countdown{-5, "Season 4 is ending", "less than a day left"}}) {
        records::SeasonInfo season;
        season.season = 4;
        // The time left is the distance between the season's own two times, so the expected texts
        // do not depend on when the test runs.
        season.now = 1'800'000'000;
        season.ends_at = season.now + c.left;
        // This figure rounds up while the title rounds down: 26 hours gives (93600 + 86399) /
        // 86400 = 2 here, yet the title must say "1 day left". A title that merely printed
        // days_left would fail.
        season.days_left = static_cast<int>((std::max<std::int64_t>(c.left, 0) + 86399) / 86400);
        net->Client.Season = season;
        EXPECT_EQ(Ranks().SeasonCountdown(), c.text);
        EXPECT_EQ(menus::TitleScreen::DaysLeft(season), c.title) << c.text;
    }
    // Without a season the countdown is empty text.
    net->Client.Season.reset();
    EXPECT_EQ(Ranks().SeasonCountdown(), "");

    // The first three ranks get a colour each; from the fourth on the number is plain.
    EXPECT_EQ(RanksScreen::RankText(1), "<color=#E08600>1</color>");
    EXPECT_EQ(RanksScreen::RankText(2), "<color=#1E88C8>2</color>");
    EXPECT_EQ(RanksScreen::RankText(3), "<color=#D8432F>3</color>");
    EXPECT_EQ(RanksScreen::RankText(4), "4");
    // The last value is 2^53 + 1, which a double cannot hold, so formatting that passed through
    // floating point would change its final digit. The negative value shows that the sign takes no
    // part in the grouping.
    for (auto [n, text] :
         std::vector<std::pair<std::int64_t, std::string>>{{0, "0"},
                                                           {999, "999"},
                                                           {1000, "1,000"},
                                                           {-1234567, "-1,234,567"},
                                                           {9007199254740993, "9,007,199,254,740,993"}})
        EXPECT_EQ(RanksScreen::Num(n), text);
    // Points now are worked out as total less assets, 1500 - 400 = 1,100, and the closing true
    // adds "(you)" to the name.
    EXPECT_EQ(RanksScreen::RankCells("networth", {"Bo", 1500, 400, 7, true}),
              (Cells{"7", "Bo (you)", "400", "1,100", "1,500"}));
}

// No sign-in is stored here, so the refusal tells the player to sign in; a signed-in player whose
// server is gone gets the reconnecting text instead.
TEST_F(RanksOfflineTest, FriendsDoNotOpenOffline) {
    Tap(Find("Btn_Friends"));
    EXPECT_FALSE(presentation::ScreenFramework::IsShown(Ui().Friends().GetScreen()));
    EXPECT_EQ(ToastText(), "Friends are online only. Sign in from Online & Settings");
    EXPECT_EQ(Ui().Toaster().Background()->Color, presentation::Palette::Coral);
}

}  // namespace
}  // namespace menus_test
