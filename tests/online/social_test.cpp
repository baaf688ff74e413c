// The Ranks and Friends screens of the game against the real server, with other commanders signed in
// beside the game's own player: each board's columns and the player's row, adding and removing a friend
// by code, refusals, and replies that come too late for the selection on screen.
#include "engine/net/network.h"
#include "engine/text.h"
#include "menus/list_row.h"
#include "server_game_fixture.h"

namespace onlinetest {
namespace {

using engine::ui::Node;
using presentation::Palette;
using Cells = std::vector<std::string>;

// The first two ranks come with colour tags in the cell's text, so a comparison of cells has to
// include them. Lower ranks are compared as plain numbers, such as "50" and "56" further down.
const std::string Blue2 = "<color=#1E88C8>2</color>", Gold1 = "<color=#E08600>1</color>";

// The tests work the game as a player does, by tapping buttons, and read the results back from the
// nodes of the screen. Other commanders are added through the server fixture, each with a client
// of its own, while the game's own services belong to Ann.
class RanksFriendsTest : public ServerGameTest {
  protected:
    menus::RanksScreen& Ranks() { return Ui().Ranks(); }
    menus::FriendsScreen& Friends() { return Ui().Friends(); }
    online::OnlineServices& Net() { return Boot().Net(); }

    // A button of the Ranks or Friends screen (the title has buttons of the same names behind it).
    Node* On(presentation::Screen screen, const std::string& name) {
        // Gives null when the screen has no such button, which the tests also use to check that a
        // tab or an arrow is absent.
        return test_support::FindIn(screen->GetNode(), name);
    }

    // The table's rows as their cells, head first; `me` gets the player's highlighted rows.
    std::vector<Cells> Rows(bool onlyMine = false) {
        std::vector<Cells> rows;
        Node* table = Ranks().Table();
        for (int i = 0; i < table->ChildCount(); ++i) {
            Node* row = table->Child(i);
            // Skips rows that are marked as destroyed but are still children of the table, and
            // children that are not rows.
            if (row->IsDestroyed() || row->Name != "Row") continue;
            // The player's row is known by its background alone, so this colour has to equal the
            // one the screen paints, down to the 0.45 of the lightening.
            const bool mine =
                row->GetComponent<engine::ui::Image>()->Color == Palette::Lighten(Palette::Gold, 0.45f);
            if (onlyMine && !mine) continue;
            Cells cells;
            // The cells are named by their index and the loop stops at the first one missing, so
            // the same code reads boards of three, four or five columns.
            for (size_t c = 0; Node* cell = row->FindChild(menus::RanksScreen::CellName(c)); ++c)
                cells.push_back(cell->GetComponent<engine::ui::Text>()->Value);
            rows.push_back(cells);
        }
        return rows;
    }
    // Typed into the friend's code box, as a player types after tapping it.
    void Type(const std::string& text) {
        // Emptied first, so that afterwards the box holds only what the box itself made of the
        // pasted text.
        Friends().CodeField()->SetText("");
        Tap(Friends().CodeField()->GetNode());
        Friends().CodeField()->Paste(text);
    }
    // Says only that the waiting text is gone. A refusal replaces that text as well, so a test
    // that needs rows has to check them separately.
    bool Loaded() { return Ranks().Body()->Value != "Loading..."; }

    // Ann is the game's player; Bob is her friend; Cid is neither.
    void ThreeCommanders() {
        SignIn(Net(), "Ann");
        // The figures are lifetime points, points now, Core Sectors and level, chosen to rank
        // differently on each board. By points it is Bob 12345, Ann 500, Cid 100; by Core Sectors
        // Cid 12, Ann 7, Bob 3; by net worth Ann 120, Cid 100, Bob 40; by level Bob 6, Ann 4, Cid
        // 2. So Ann is first for net worth and second elsewhere.
        SetFigures(Net(), 500, 120, 7, 4);
        Commander& bob = AddCommander("Bob");
        SetFigures(*bob.net, 12345, 40, 3, 6);
        Commander& cid = AddCommander("Cid");
        SetFigures(*cid.net, 100, 100, 12, 2);
        bool added = false;
        // Bob does the adding, with Ann's code, yet Ann's friends view must hold him: the
        // friendship counts for both.
        bob.net->Friends.AddFriend(CodeOf(Net()), [&](records::FriendAdded) { added = true; }, {});
        ASSERT_TRUE(WaitFor([&] { return added; }));
    }
};

struct BoardCase {
    const char* mode;   // the mode button's label
    const char* board;  // the board tab's node
    // True taps the Friends view, false the Everyone view.
    bool friends;
    // The column heads, and the cells of the player's own row as the table shows them.
    Cells heads, ann;
    // The exact note of the screen, or null where the case does not check it.
    const char* body;
};

TEST_F(RanksFriendsTest, EveryBoardShowsItsColumnsAndThePlayersRow) {
    ThreeCommanders();
    // The friends cases leave Cid out, which changes Ann's place: by Core Sectors she is second
    // behind his 12 among everyone, but first with 7 against Bob's 3 among friends. By points she
    // stays second, because Bob is ahead of her in both views.
    const std::vector<BoardCase> cases{
        {"All time",
         "Btn_Points",
         false,
         {"Rank", "Player", "Lifetime points"},
         {Blue2, "Ann (you)", "500"},
         "<b>All 3 commanders</b>"},
        {"All time",
         "Btn_Core Sectors",
         false,
         {"Rank", "Player", "Core Sectors"},
         {Blue2, "Ann (you)", "7"},
         nullptr},
        {"All time",
         "Btn_Net worth",
         false,
         {"Rank", "Player", "Assets", "Points now", "Total"},
         {Gold1, "Ann (you)", "0", "120", "120"},
         nullptr},
        {"All time",
         "Btn_Levels",
         false,
         {"Rank", "Commander", "Level", "Total points"},
         {Blue2, "Ann (you)", "4", "500"},
         nullptr},
        {"This season",
         "Btn_Points",
         false,
         {"Rank", "Player", "Total points"},
         {Blue2, "Ann (you)", "500"},
         nullptr},
        {"This season",
         "Btn_Core Sectors",
         false,
         {"Rank", "Player", "Core Sectors Won"},
         {Blue2, "Ann (you)", "7"},
         nullptr},
        {"This season",
         "Btn_Net worth",
         false,
         {"Rank", "Player", "Assets", "Points now", "Total"},
         {Gold1, "Ann (you)", "0", "120", "120"},
         nullptr},
        {"This season",
         "Btn_Levels",
         false,
         {"Rank", "Commander", "Level", "Season points"},
         {Blue2, "Ann (you)", "4", "500"},
         nullptr},
        {"All time",
         "Btn_Points",
         true,
         {"Rank", "Player", "Lifetime points"},
         {Blue2, "Ann (you)", "500"},
         "<b>You and your 1 friend</b>"},
        {"This season",
         "Btn_Core Sectors",
         true,
         {"Rank", "Player", "Core Sectors Won"},
         {Gold1, "Ann (you)", "7"},
         "<b>You and your 1 friend</b>"},
    };

    Tap(Find("Btn_Ranks"));
    presentation::Screen screen = Ranks().GetScreen();
    ASSERT_TRUE(Shown(screen));
    for (const BoardCase& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " " + c.board + (c.friends ? " friends" : ""));
        // Mode, view and board are tapped one after another without waiting in between, so replies
        // for the selections passed on the way may still be due. The rows read below must belong
        // to the last selection.
        Tap(On(screen, "Btn_" + std::string(c.mode)));
        Tap(On(screen, c.friends ? "Btn_Friends" : "Btn_Everyone"));
        Tap(On(screen, c.board));
        ASSERT_TRUE(WaitFor([&] { return Loaded(); }));
        const std::vector<Cells> rows = Rows();
        // The head counts as a row: head and three commanders make 4, head, Ann and Bob make 3.
        ASSERT_EQ(rows.size(), c.friends ? 3u : 4u) << Ranks().Body()->Value;
        EXPECT_EQ(rows[0], c.heads);
        // Comparing the whole list also shows that exactly one row is highlighted.
        EXPECT_EQ(Rows(true), std::vector<Cells>{c.ann});
        if (c.body) {
            EXPECT_EQ(Ranks().Body()->Value, c.body);
        }
    }
    // The screen still stands at the last case, the season's Core Sectors among friends. The tab's
    // node keeps the name Btn_Points while its label changes with the mode.
    EXPECT_EQ(LabelOf(On(screen, "Btn_Points")), "Total points") << "the season's points tab";
    EXPECT_EQ(Rows()[1], (Cells{Gold1, "Ann (you)", "7"})) << "the friends view holds Ann and Bob only";

    // Thousands separators, and the number of the season in the note.
    Tap(On(screen, "Btn_Everyone"));
    Tap(On(screen, "Btn_All time"));
    Tap(On(screen, "Btn_Points"));
    ASSERT_TRUE(WaitFor([&] { return Loaded(); }));
    EXPECT_EQ(Rows()[1], (Cells{Gold1, "Bob", "12,345"}));

    // The season ends: it moves to the archive, ranked by Core Sectors won.
    clock.Advance(31 * 86400);
    Tap(On(screen, "Btn_Past seasons"));
    EXPECT_FALSE(On(screen, "Btn_Points")) << "past seasons have no board tabs";
    ASSERT_TRUE(WaitFor([&] { return Loaded(); }));
    const std::vector<Cells> archived = Rows();
    ASSERT_EQ(archived.size(), 4u) << Ranks().Body()->Value;
    EXPECT_EQ(archived[0], (Cells{"Rank", "Player", "Cores Won", "Total points"}));
    EXPECT_EQ(archived[1], (Cells{Gold1, "Cid", "12", "100"}));
    // In the archive Ann's 7 Core Sectors put her behind Cid's 12, although she has 500 points to
    // his 100.
    EXPECT_EQ(Rows(true), std::vector<Cells>{(Cells{Blue2, "Ann (you)", "7", "500"})});
    // rfind with position 0 tests only the start of the text, so the number of the season, which
    // depends on the clock, stays open.
    EXPECT_EQ(Ranks().Body()->Value.rfind("<b>Top 3 at the end of Season ", 0), 0u);
    EXPECT_FALSE(Ranks().OlderButton().Background->GetNode()->ActiveSelf()) << "one past season: no arrows";
    EXPECT_FALSE(Ranks().NewerButton().Background->GetNode()->ActiveSelf());
}

TEST_F(RanksFriendsTest, PastSeasonsPageOneAtATimeNewestFirst) {
    SignIn(Net(), "Ann");
    // Three seasons with figures, each ended in turn.
    for (int season = 0; season < 3; ++season) {
        // The figures are running totals: 100, 200 and 300 points with 1, 2 and 3 Core Sectors. A
        // season counts what was added during it, so the last one shows 300 - 200 = 100 points and
        // 3 - 2 = 1 Core Sector.
        SetFigures(Net(), 100 * (season + 1), 10, season + 1, 2 + season);
        clock.Advance(30 * 86400);
    }
    Tap(Find("Btn_Ranks"));
    presentation::Screen screen = Ranks().GetScreen();
    Tap(On(screen, "Btn_Past seasons"));
    ASSERT_TRUE(WaitFor([&] { return Loaded(); }));
    // Kept to show that the title changes on the way to the oldest season and comes back after as
    // many steps forward.
    const std::string newest = Ranks().SeasonTitle()->Value;
    EXPECT_TRUE(On(screen, "Btn_<"));
    EXPECT_FALSE(On(screen, "Btn_>")) << "the newest season has none after it";
    EXPECT_EQ(Rows(true), std::vector<Cells>{(Cells{Gold1, "Ann (you)", "1", "100"})})
        << "the last season earned one Core Sector and 100 points";

    Tap(On(screen, "Btn_<"));
    // Checked right after the tap, without waiting for a load: the arrows have to follow the page
    // at once.
    EXPECT_TRUE(On(screen, "Btn_<"));
    EXPECT_TRUE(On(screen, "Btn_>"));
    Tap(On(screen, "Btn_<"));
    EXPECT_FALSE(On(screen, "Btn_<")) << "the oldest season has none before it";
    EXPECT_TRUE(On(screen, "Btn_>"));
    // The index counts back from the newest season: 0 is the newest, and two steps back reach 2,
    // the oldest of three.
    EXPECT_EQ(Ranks().ArchiveIndex(), 2);
    EXPECT_NE(Ranks().SeasonTitle()->Value, newest);
    Tap(On(screen, "Btn_>"));
    Tap(On(screen, "Btn_>"));
    EXPECT_EQ(Ranks().SeasonTitle()->Value, newest);
}

TEST_F(RanksFriendsTest, APlayerBelowTheTopFiftySeesAGapThenTheirOwnRow) {
    SignIn(Net(), "Ann");
    // With 10 points Ann is below the whole crowd, whose lowest member has 1000.
    SetFigures(Net(), 10, 10, 0, 1);
    // A crowd that outscores her, straight into the server's storage.
    server::Storage& storage = server->Store();
    const std::int64_t now = engine::UnixSeconds(clock.Now());
    for (int i = 0; i < 55; ++i) {
        server::Account fresh;
        fresh.id = engine::NewGuid();
        fresh.username = "crowd" + std::to_string(i);
        fresh.created_at = now;
        bool created = false;
        // Written into the storage directly, so no client has to sign in for each of the 55. Every
        // pass uses its own device name and user name, so it creates its own account.
        server::Account account = storage.FindOrCreateAccount(
            server::IdKind::Device, "crowd-device-" + std::to_string(i), fresh, created);
        const std::string name = "Crowd " + std::to_string(i);
        storage.SaveProfile(account.id, name, "{}", now);
        // The standing goes to the season that the server's clock is in, under the same number the
        // server uses itself. Player i gets 1000 + i points, so Crowd 54 leads with 1,054 and
        // Crowd 0 is last of them with 1,000.
        storage.SubmitStanding(account.id, server->Seasons().At(now).number, {name, 1000 + i, 0, 0, 1, "{}"},
                               now);
    }

    Tap(Find("Btn_Ranks"));
    ASSERT_TRUE(WaitFor([&] { return Loaded(); }));
    const std::vector<Cells> rows = Rows();
    // One head, the 50 best, then a gap row and the player's own row: 53 in all. With the head at
    // index 0, a row's index is its rank up to 50.
    ASSERT_EQ(rows.size(), 1u + 50 + 2);
    EXPECT_EQ(rows[1], (Cells{Gold1, "Crowd 54", "1,054"}));
    EXPECT_EQ(rows[50][0], "50") << "rank 50 is plain";
    EXPECT_EQ(rows[51], (Cells{"...", "", ""}));
    // 55 others are ahead of her, so she is 56th, and the note counts the same 56 commanders.
    EXPECT_EQ(rows[52], (Cells{"56", "Ann (you)", "10"}));
    EXPECT_EQ(Rows(true).size(), 1u);
    EXPECT_EQ(Ranks().Body()->Value, "<b>Top 50 of 56 commanders</b>");
}

TEST_F(RanksFriendsTest, FriendsAreAddedAndRemovedByCodeAndTheFriendsBoardFollows) {
    SignIn(Net(), "Ann");
    SetFigures(Net(), 500, 120, 7, 4);
    Commander& bob = AddCommander("Bob");
    SetFigures(*bob.net, 900, 40, 3, 6);
    // Read from Bob's own client, so that it can be compared with what Ann's screen makes of it.
    const std::string bobCode = CodeOf(*bob.net);

    Tap(Find("Btn_Friends"));
    presentation::Screen screen = Friends().GetScreen();
    ASSERT_TRUE(Shown(screen));
    // The code is not there as soon as the screen is shown, so the checks of the text below wait
    // for it.
    ASSERT_TRUE(WaitFor([&] { return !Friends().MyInviteCode().empty(); }));
    const std::string mine = Friends().MyInviteCode();
    EXPECT_EQ(Friends().CodeText()->Value, mine);
    EXPECT_EQ(mine.size(), 6u);
    EXPECT_EQ(
        Friends().RewardText()->Value,
        "When a new player joins with your code and reaches campaign level 3, you get 200 points and they get 100.  "
        "Rewards earned: 0 of 20");
    EXPECT_EQ(Friends().NoteText()->Value, "No friends yet. Invite some, or add a friend's code above.");

    // Copy code and Invite friends: on the desktop both go to the clipboard (which the test's video
    // driver does not keep), each with its toast.
    Tap(On(screen, "Btn_Copy code"));
    EXPECT_EQ(ToastText(), "Invite code copied");
    Tap(On(screen, "Btn_Invite friends"));
    EXPECT_EQ(ToastText(), "Invite copied. Paste it into a message to your friends");
    // The invite names the rule the server pays by, as the reward line does.
    const std::string invite = "Join me in Brakmoor! Open Friends, add my invite code " + mine +
                               " and reach campaign level 3: we both get bonus points. https://";
    // Compares only the start of the message, up to the scheme of the link; the address that
    // follows is left open.
    EXPECT_EQ(menus::FriendsScreen::InviteText(mine).rfind(invite, 0), 0u) << "the rule the server pays by";

    // Refused before any request: a short code and the player's own.
    struct Refusal {
        std::string typed, note;
    };
    // The first code has 5 characters instead of 6. The second is Ann's own in lower case, which
    // must still be recognised as hers.
    for (const Refusal& r : {Refusal{"AB12C", "Invite codes have 6 letters and numbers"},
                             Refusal{engine::ToLowerInvariant(mine),
                                     "That is your own code. Send it to your friends instead"}}) {
        Type(r.typed);
        Tap(On(screen, "Btn_Add friend"));
        EXPECT_EQ(Friends().NoteText()->Value, r.note);
        EXPECT_EQ(Friends().NoteText()->Color, Palette::Coral);
    }
    // Still zero after both taps, so the refusals came from the game itself and no request was
    // made.
    EXPECT_EQ(friendAdds, 0);

    // A code of nobody: the server's refusal, in the refusal colour.
    const std::string nobody = bobCode == "ZZZZZZ" ? "YYYYYY" : "ZZZZZZ";
    Friends().CodeField()->SetText(nobody);
    Tap(On(screen, "Btn_Add friend"));
    // The note shows "Adding..." while the request is out, so any other text means that the answer
    // has come.
    ASSERT_TRUE(WaitFor([&] { return Friends().NoteText()->Value != "Adding..."; }));
    EXPECT_EQ(Friends().NoteText()->Value, "No commander has the invite code " + nobody);
    EXPECT_EQ(Friends().NoteText()->Color, Palette::Coral);

    // Bob's code typed in lower case goes out in upper case.
    Type(engine::ToLowerInvariant(bobCode) + "x");
    EXPECT_EQ(Friends().CodeField()->GetText(), bobCode) << "upper case while typing, at most 6 characters";
    Tap(On(screen, "Btn_Add friend"));
    ASSERT_TRUE(WaitFor(
        [&] { return Friends().List()->ChildCount() > 0 && !Friends().List()->Child(0)->IsDestroyed(); }));
    // A paid welcome bonus waits in the inbox, which is claimed at once: its toast may follow the friend's.
    EXPECT_TRUE(ToastText().rfind("Bob is now your friend!", 0) == 0 ||
                ToastText().rfind("Welcome bonus for joining Bob: +", 0) == 0)
        << ToastText();
    EXPECT_EQ(Friends().CodeField()->GetText(), "");
    EXPECT_EQ(Friends().NoteText()->Value, "1 friend. See how you rank: Ranks, then Friends.");
    // Destroyed rows may still be in the list ahead of the new one, so the last child is taken and
    // not the first.
    Node* row = Friends().List()->Child(Friends().List()->ChildCount() - 1);
    EXPECT_EQ(row->FindChild(menus::ListRowTitle)->GetComponent<engine::ui::Text>()->Value, "Bob");
    EXPECT_EQ(row->FindChild(menus::ListRowDescription)->GetComponent<engine::ui::Text>()->Value,
              "Online now");

    // Bob is an already-made friend the second time.
    Friends().CodeField()->SetText(bobCode);
    Tap(On(screen, "Btn_Add friend"));
    ASSERT_TRUE(WaitFor([&] { return Friends().NoteText()->Value != "Adding..."; }));
    EXPECT_EQ(Friends().NoteText()->Value, "Bob is already your friend");
    EXPECT_EQ(Friends().NoteText()->Color, Palette::Coral);

    // The Ranks friends view holds Bob now.
    Ui().Screens().Hide(screen);
    Frames(15);
    Tap(Find("Btn_Ranks"));
    presentation::Screen ranks = Ranks().GetScreen();
    Tap(On(ranks, "Btn_Friends"));
    ASSERT_TRUE(WaitFor([&] { return Loaded(); }));
    EXPECT_EQ(Ranks().Body()->Value, "<b>You and your 1 friend</b>");
    EXPECT_EQ(Rows().size(), 3u);
    Ui().Screens().Hide(ranks);
    Frames(15);

    // Remove takes two taps.
    Tap(Find("Btn_Friends"));
    // Waits for a live last row, because the list may still hold destroyed rows from the earlier
    // visit when the screen opens again.
    ASSERT_TRUE(WaitFor([&] {
        Node* list = Friends().List();
        return list->ChildCount() > 0 && !list->Child(list->ChildCount() - 1)->IsDestroyed();
    }));
    Node* remove = On(screen, "Btn_Remove");
    ASSERT_TRUE(remove);
    Tap(remove);
    // The first tap only arms the button: its label turns into a question and its colour into the
    // one used for refusals. The second tap on the same node does the removing.
    EXPECT_EQ(LabelOf(remove), "Sure?");
    EXPECT_EQ(remove->GetComponent<engine::ui::Image>()->Color, Palette::Coral);
    // Gives a removal started by the first tap time to show, before the note is checked to be
    // unchanged.
    Frames(30);
    EXPECT_EQ(Friends().NoteText()->Value, "1 friend. See how you rank: Ranks, then Friends.")
        << "one tap removes nobody";
    Tap(remove);
    ASSERT_TRUE(WaitFor([&] { return ToastText() == "Bob is no longer your friend"; }));
    // The toast and the emptied list are waited for separately, since the note need not change in
    // the same frame as the toast appears.
    ASSERT_TRUE(WaitFor([&] {
        return Friends().NoteText()->Value == "No friends yet. Invite some, or add a friend's code above.";
    }));

    // And the friends board has Ann alone again.
    Ui().Screens().Hide(screen);
    Frames(15);
    Tap(Find("Btn_Ranks"));
    ASSERT_TRUE(WaitFor([&] { return Loaded(); }));
    EXPECT_EQ(Ranks().Body()->Value.rfind("<b>No friends yet</b>, so you are ranked on your own.", 0), 0u);
    // Alone on the board Ann is first with her 500 points; with Bob's 900 beside her she was not.
    EXPECT_EQ(Rows(true), std::vector<Cells>{(Cells{Gold1, "Ann (you)", "500"})});
}

TEST_F(RanksFriendsTest, RepliesForAnEarlierSelectionAreDropped) {
    ThreeCommanders();
    Tap(Find("Btn_Ranks"));
    presentation::Screen screen = Ranks().GetScreen();
    ASSERT_TRUE(WaitFor([&] { return Loaded(); }));

    // The points board answers late; the player has gone on to Core Sectors meanwhile.
    HoldBack("points", 0.5);
    const int before = answers;
    Tap(On(screen, "Btn_Points"));
    Tap(On(screen, "Btn_Core Sectors"));
    // Waits until both replies are in and nothing is left on the way. Without that the test could
    // pass simply because the late reply had not come yet.
    ASSERT_TRUE(WaitFor([&] { return answers >= before + 2 && engine::net::MainNetwork().InFlight() == 0; }))
        << "both answers reached the game";
    // A few more frames, so that a late reply taken by mistake would have changed the table before
    // it is read.
    Frames(5);
    EXPECT_EQ(Rows()[0], (Cells{"Rank", "Player", "Core Sectors"}));
    // The two boards have different leaders: Bob with 12,345 on points and Cid with 12 on Core
    // Sectors. A late points reply that got through would be seen here.
    EXPECT_EQ(Rows()[1], (Cells{Gold1, "Cid", "12"})) << "the cores rows, never the points rows";

    // The archive answers late; the player is back on the season boards.
    HoldBack("archive", 0.5);
    Tap(On(screen, "Btn_Past seasons"));
    Tap(On(screen, "Btn_This season"));
    // Still counted from the first baseline: two answers from the pair above and two from this one
    // make four.
    ASSERT_TRUE(WaitFor([&] { return answers >= before + 4 && engine::net::MainNetwork().InFlight() == 0; }))
        << "both answers reached the game";
    Frames(5);
    EXPECT_EQ(Ranks().Mode(), "season");
    // The visit to the archive keeps the chosen board: the screen returns to Core Sectors, now
    // with the season's column head.
    EXPECT_EQ(Rows()[0], (Cells{"Rank", "Player", "Core Sectors Won"}));
    EXPECT_TRUE(On(screen, "Btn_Core Sectors")) << "the season's tabs stay";
    EXPECT_FALSE(Ranks().SeasonTitle()->GetNode()->ActiveSelf());
}

TEST_F(RanksFriendsTest, ARefusedBoardSaysWhyAndTheTabsStayUsable) {
    SignIn(Net(), "Ann");
    Tap(Find("Btn_Ranks"));
    presentation::Screen screen = Ranks().GetScreen();
    ASSERT_TRUE(WaitFor([&] { return Loaded(); }));
    // Set up after the first board has loaded, so that the screen opens normally and the refusals
    // meet only the tabs tapped below.
    Refuse("levels");
    Refuse("archive");
    struct Refusal {
        const char* tab;
        std::string text;
    };
    for (const Refusal& r : {Refusal{"Btn_Levels", "Could not load leaderboards.\n\n"},
                             Refusal{"Btn_Past seasons", "Could not load past seasons.\n\n"}}) {
        SCOPED_TRACE(r.tab);
        Tap(On(screen, r.tab));
        ASSERT_TRUE(WaitFor([&] { return Loaded(); }));
        // The note has two parts, the screen's own sentence for what failed and, after an empty
        // line, the reason the server gave.
        EXPECT_EQ(Ranks().Body()->Value, r.text + RefusalText);
        // The rows of the board shown before must be gone, so that they do not stand under a
        // message about another one.
        EXPECT_TRUE(Rows().empty());
    }
    // The last refusal was in Past seasons, which has no board tabs, so a mode with tabs is chosen
    // before Points can be tapped.
    Tap(On(screen, "Btn_All time"));
    Tap(On(screen, "Btn_Points"));
    ASSERT_TRUE(WaitFor([&] { return Loaded(); }));
    ASSERT_FALSE(Rows().empty()) << Ranks().Body()->Value;
    EXPECT_EQ(Rows()[0], (Cells{"Rank", "Player", "Lifetime points"})) << "the tabs still load boards";
}

}  // namespace
}  // namespace onlinetest
