/*
 * Draws the leaderboards as a scrolling table, with buttons above it for the mode, the board and
 * the view. Those buttons change one part of the selection and end in OpenRanks, which repaints
 * the tabs, clears the old rows and then takes the offline figures, the season archive or a live
 * board. Replies come back through callbacks that compare the selection again before they draw.
 * Tables are built by RankRow, which matches cells to columns by position, so a cell list must
 * follow the order of its column set. The past-season arrows page through the archive already
 * held, without a new request.
 */
#include "menus/ranks_screen.h"

#include <algorithm>

#include "engine/clock.h"
#include "engine/ui/effects.h"
#include "engine/ui/layout.h"
#include "engine/ui/scroll_rect.h"
#include "presentation/art.h"

namespace menus {

using engine::Vec2;
using engine::ui::Node;
using engine::ui::TextAnchor;
using presentation::Art;
using presentation::Color;
using presentation::Palette;
using presentation::UIKit;

namespace {

constexpr Vec2 Top{0.5f, 1};
constexpr TextAnchor C = TextAnchor::MiddleCenter, L = TextAnchor::MiddleLeft, R = TextAnchor::MiddleRight;
constexpr const char* Loading = "Loading...";

RankCol Col(std::string head, float x0, float x1, TextAnchor align) {
    return RankCol::Col(std::move(head), x0, x1, align);
}

void PlaceButton(const UIKit::ButtonRef& button, Vec2 pos, Vec2 size) {
    UIKit::Place(button.Background->GetNode(), Top, pos, size);
}

// The selected button keeps its full colour and the others are lightened by half, so the same base
// colour must be passed for both states.
void Tint(const UIKit::ButtonRef& button, Color color, bool selected) {
    button.Background->Color = selected ? color : Palette::Lighten(color, 0.5f);
}

void SetShown(const UIKit::ButtonRef& button, bool shown) {
    button.Background->GetNode()->SetActive(shown);
}

// The words carry their own leading space: 1 with " friend" gives "1 friend", 3 with " friends"
// gives "3 friends", and 0 takes the plural.
std::string Plural(std::int64_t n, const char* one, const char* many) {
    return std::to_string(n) + (n == 1 ? one : many);
}

// What the player's row says in the name column.
std::string NameCell(const std::string& name, bool me) {
    return me ? name + " (you)" : name;
}

}  // namespace

// In these sets a column's right edge is the next one's left edge, so moving a boundary means
// changing two numbers. The order has to match the cells from RankCells and ShowOfflineRanks,
// because nothing checks a heading against its figure.
const RankCols RanksScreen::PointsCols{Col("Rank", 0, 0.15f, C), Col("Player", 0.15f, 0.6f, L),
                                       Col("Lifetime points", 0.6f, 0.97f, R)};
const RankCols RanksScreen::CoresCols{Col("Rank", 0, 0.15f, C), Col("Player", 0.15f, 0.62f, L),
                                      Col("Core Sectors", 0.62f, 0.97f, R)};
// Net worth has five columns, the widest set, and uses it for all time and for the season alike.
const RankCols RanksScreen::WorthCols{Col("Rank", 0, 0.11f, C), Col("Player", 0.11f, 0.43f, L),
                                      Col("Assets", 0.43f, 0.61f, R), Col("Points now", 0.61f, 0.79f, R),
                                      Col("Total", 0.79f, 0.98f, R)};
const RankCols RanksScreen::LevelsCols{Col("Rank", 0, 0.13f, C), Col("Commander", 0.13f, 0.55f, L),
                                       Col("Level", 0.55f, 0.72f, R), Col("Total points", 0.72f, 0.98f, R)};
const RankCols RanksScreen::SeasonLevelsCols{Col("Rank", 0, 0.13f, C), Col("Commander", 0.13f, 0.52f, L),
                                             Col("Level", 0.52f, 0.68f, R),
                                             Col("Season points", 0.68f, 0.98f, R)};
const RankCols RanksScreen::SeasonPointsCols{Col("Rank", 0, 0.15f, C), Col("Player", 0.15f, 0.6f, L),
                                             Col("Total points", 0.6f, 0.97f, R)};
const RankCols RanksScreen::SeasonCoresCols{Col("Rank", 0, 0.15f, C), Col("Player", 0.15f, 0.58f, L),
                                            Col("Core Sectors Won", 0.58f, 0.97f, R)};
// The archive does not go through ColsFor or RankCells: ShowArchive and ShowOfflineRanks write its
// four cells themselves, in this order.
const RankCols RanksScreen::ArchiveCols{Col("Rank", 0, 0.13f, C), Col("Player", 0.13f, 0.5f, L),
                                        Col("Cores Won", 0.5f, 0.74f, R),
                                        Col("Total points", 0.74f, 0.98f, R)};

RanksScreen::RanksScreen(presentation::ScreenFramework& screens, online::Leaderboards& boards, const online::NakamaClient& client,
                         progression::SaveData& save)
    : screens(screens), boards(boards), client(client), save(save) {
    // The widgets are made once, here. Later calls change texts, colours and visibility and
    // replace the table rows, so the pointers handed out by the accessors are set as soon as the
    // constructor returns.
    Build();
}

// ---- building ----

void RanksScreen::Build() {
    ranksScreen = screens.MakeScreen("Ranks", {0.2f, 0.45f, 0.65f, 0.45f});
    auto modal = screens.Modal(ranksScreen, "Leaderboards", Palette::Sky, 1660, true);
    BuildButtons(modal.Panel);
    BuildTable(modal.Panel);
}

// Positions count from the top centre of the panel, so a more negative y is further down. Spacing
// is the step minus the width: the mode buttons stand 290 apart and are 280 wide, which leaves 10
// between them; the board tabs, 220 apart and 210 wide, leave 10 as well.
void RanksScreen::BuildButtons(Node* panel) {
    ranksModeAll = UIKit::Button(
        "All time", panel, Palette::Grape, [this] { SetMode("all"); }, 30);
    PlaceButton(ranksModeAll, {-290, -200}, {280, 86});
    ranksModeSeason = UIKit::Button(
        "This season", panel, Palette::Grape, [this] { SetMode("season"); }, 30);
    PlaceButton(ranksModeSeason, {0, -200}, {280, 86});
    ranksModeArchive = UIKit::Button(
        "Past seasons", panel, Palette::Grape, [this] { SetMode("archive"); }, 30);
    PlaceButton(ranksModeArchive, {290, -200}, {280, 86});

    // These four tabs share the strip at y -300 with the season arrows and title built below.
    // PaintTabs shows one group or the other, so they do not overlap.
    ranksPointsTab = UIKit::Button(
        "Points", panel, Palette::GoldDeep, [this] { OpenRanks("points"); }, 28);
    PlaceButton(ranksPointsTab, {-330, -300}, {210, 86});
    ranksCoresTab = UIKit::Button(
        "Core Sectors", panel, Palette::Leaf, [this] { OpenRanks("cores"); }, 28);
    PlaceButton(ranksCoresTab, {-110, -300}, {210, 86});
    ranksWorthTab = UIKit::Button(
        "Net worth", panel, Palette::Coral, [this] { OpenRanks("networth"); }, 28);
    PlaceButton(ranksWorthTab, {110, -300}, {210, 86});
    ranksLevelsTab = UIKit::Button(
        "Levels", panel, Palette::Grape, [this] { OpenRanks("levels"); }, 28);
    PlaceButton(ranksLevelsTab, {330, -300}, {210, 86});

    ranksAllTab = UIKit::Button(
        "Everyone", panel, Palette::Sky, [this] { SetFriendsView(false); }, 30);
    PlaceButton(ranksAllTab, {-220, -398}, {420, 78});
    ranksFriendsTab = UIKit::Button(
        "Friends", panel, Palette::Sky, [this] { SetFriendsView(true); }, 30);
    PlaceButton(ranksFriendsTab, {220, -398}, {420, 78});

    ranksOlder = UIKit::Button(
        "<", panel, Palette::GoldDeep,
        [this] {
            // The index may step outside the list here and in the other arrow's handler;
            // ShowArchive clamps it before reading a season.
            ++archiveIndex;
            ShowArchive();
        },
        40);
    PlaceButton(ranksOlder, {-370, -300}, {110, 86});
    ranksNewer = UIKit::Button(
        ">", panel, Palette::GoldDeep,
        [this] {
            --archiveIndex;
            ShowArchive();
        },
        40);
    PlaceButton(ranksNewer, {370, -300}, {110, 86});

    ranksSeasonTitle = UIKit::Text("SeasonTitle", panel, "", 32, Palette::Ink, C, true, false);
    ranksSeasonTitle->SupportRichText = true;
    UIKit::Place(ranksSeasonTitle->GetNode(), Top, {0, -300}, {600, 86});
    ranksNote = UIKit::Text("Note", panel, "", 26, Palette::InkSoft, C, false, false);
    ranksNote->SupportRichText = true;
    UIKit::Place(ranksNote->GetNode(), Top, {0, -482}, {860, 70});
}

// Unlike the standard list, the table sets its rows' heights from the heights they ask for.
void RanksScreen::BuildTable(Node* panel) {
    auto* scroll = UIKit::Image("Scroll", panel, nullptr, {1, 1, 1, 0}, true);
    Node* view = UIKit::Stretch(scroll->GetNode(), 50, 40, 50, 527);
    // The same 527 and 40 as in the Stretch call above: the parts of the panel's height the table
    // does not get. Change both places together.
    presentation::ScreenFramework::AllowShorter(panel, 527 + 40);
    view->AddComponent<engine::ui::RectMask2D>();

    ranksTable = UIKit::Rect("Content", view);
    // Anchored to the view's top edge across its full width, with the pivot at the top, so the
    // table grows downwards as rows are added and its first line stays put.
    ranksTable->AnchorMin = {0, 1};
    ranksTable->AnchorMax = {1, 1};
    ranksTable->Pivot = {0.5f, 1};
    ranksTable->AnchoredPosition = {0, 0};
    ranksTable->SizeDelta = {0, 0};
    // The fitter gives the table the height its children ask for, which is what the ScrollRect
    // scrolls over. A heading and ten rows take 64 + 10 * 70 plus ten gaps of 4, so 804, besides
    // the body text and the gap under it.
    ranksTable->AddComponent<engine::ui::ContentSizeFitter>()->VerticalFit =
        engine::ui::ContentSizeFitter::FitMode::PreferredSize;
    auto* rows = ranksTable->AddComponent<engine::ui::VerticalLayoutGroup>();
    rows->Spacing = 4;
    rows->ChildControlWidth = rows->ChildControlHeight = true;
    rows->ChildForceExpandWidth = true;
    rows->ChildForceExpandHeight = false;

    auto* scrolling = view->AddComponent<engine::ui::ScrollRect>();
    scrolling->Content = ranksTable;
    scrolling->Viewport = view;
    scrolling->Horizontal = false;
    scrolling->Vertical = true;

    // The body text is the table's first child, so it scrolls with the rows and stays above them.
    // ClearRankRows has to spare it for that reason.
    ranksBody = UIKit::Text("Body", ranksTable, "", 34, Palette::Ink, TextAnchor::UpperLeft, false, false);
    ranksBody->SupportRichText = true;
}

// ---- selection ----

void RanksScreen::SetMode(const std::string& mode) {
    // Stored before OpenRanks runs, since that reads the mode from the field. The board stays as
    // it was, so going from all time to this season keeps the player on the same tab.
    ranksMode = mode;
    OpenRanks(ranksBoard);
}

// Like SetMode, this changes one part of the selection and reloads the current board through
// OpenRanks.
void RanksScreen::SetFriendsView(bool friends) {
    ranksFriends = friends;
    OpenRanks(ranksBoard);
}

// The single way in for a new selection and for a reload. SetMode and others pass ranksBoard
// itself, so `board` can be the very field assigned below; that is a self-assignment and leaves it
// unchanged.
void RanksScreen::OpenRanks(const std::string& board) {
    const bool season = ranksMode == "season", past = ranksMode == "archive";
    ranksBoard = board;
    // Tabs and reloads come through here while the screen is already open, so it is shown just
    // when it is not up yet.
    if (!presentation::ScreenFramework::IsShown(ranksScreen)) screens.Show(ranksScreen);
    PaintTabs(season, past);
    ranksNote->Value = NoteText(season, past);
    // The old rows go before the request is sent. Otherwise the previous board's figures would
    // stand under the newly painted tabs until the reply came, or stay there after an error, which
    // replaces just the body text.
    ClearRankRows();
    ranksBody->GetNode()->SetActive(true);
    ranksBody->Value = Loading;

    if (!client.Online())
        ShowOfflineRanks(board, season, past);
    else if (past)
        LoadArchive();
    else
        LoadBoard(season);
}

// A hidden screen needs nothing, because OpenRanks checks the connection itself the next time it
// opens.
void RanksScreen::OnOnlineChanged() {
    if (presentation::ScreenFramework::IsShown(ranksScreen)) OpenRanks(ranksBoard);
}

void RanksScreen::PaintTabs(bool season, bool past) {
    Tint(ranksModeAll, Palette::Grape, ranksMode == "all");
    Tint(ranksModeSeason, Palette::Grape, season);
    Tint(ranksModeArchive, Palette::Grape, past);

    // Past seasons have neither boards nor a friends view, so all six tabs make way for the arrows
    // and the season title. Both arrows are switched on here, and ShowArchive or ShowOfflineRanks
    // then hides those that lead nowhere.
    for (const UIKit::ButtonRef* tab :
         {&ranksPointsTab, &ranksCoresTab, &ranksWorthTab, &ranksLevelsTab, &ranksAllTab, &ranksFriendsTab})
        SetShown(*tab, !past);
    SetShown(ranksOlder, past);
    SetShown(ranksNewer, past);
    ranksSeasonTitle->GetNode()->SetActive(past);

    // Two tabs are renamed for the season, but their board keys stay "points" and "cores", so the
    // selection survives a change of mode.
    ranksPointsTab.Label->Value = season ? "Total points" : "Points";
    ranksCoresTab.Label->Value = season ? "Cores Won" : "Core Sectors";
    Tint(ranksPointsTab, Palette::GoldDeep, ranksBoard == "points");
    Tint(ranksCoresTab, Palette::Leaf, ranksBoard == "cores");
    Tint(ranksWorthTab, Palette::Coral, ranksBoard == "networth");
    Tint(ranksLevelsTab, Palette::Grape, ranksBoard == "levels");
    Tint(ranksAllTab, Palette::Sky, !ranksFriends);
    Tint(ranksFriendsTab, Palette::Sky, ranksFriends);
}

// The past mode is tested first, since its note is the same for whichever board was last chosen.
// In both lists of boards the points text is the fallback.
std::string RanksScreen::NoteText(bool season, bool past) const {
    if (past) return "The top 25 of every season that has ended, by Core Sectors won.";
    if (season) {
        std::string note =
            ranksBoard == "cores"      ? "Core Sectors won this season. Back to 0 when a new season starts."
            : ranksBoard == "levels"   ? "Commanders who played this season, by game level. Same level: "
                                         "more points this season ranks higher."
            : ranksBoard == "networth" ? "Total = Assets + Points now, as they stand this season."
                                       : "Points earned this season.";
        // The countdown goes on a second line, and it is empty when no season end is known.
        return note + "\n" + SeasonCountdown();
    }
    if (ranksBoard == "cores")
        return "Every Core Sector you have captured since you started. This never resets between seasons.";
    if (ranksBoard == "levels")
        return "Your game level goes up by 1 every time you win a battle. Same level: more total points "
               "ranks "
               "higher.";
    if (ranksBoard == "networth")
        return "Total = Assets (items at market prices) + Points now (points you still hold after spending).";
    return "Every point ever earned in battles. Spending points does not lower it.";
}

// ---- past seasons ----

void RanksScreen::LoadArchive() {
    // An empty optional means "not received yet" and shows the loading text, while an empty list
    // means no season has ended. Resetting it here keeps the two apart and fetches the archive
    // afresh each time this mode is loaded.
    archive.reset();
    archiveIndex = 0;
    ranksSeasonTitle->Value = "Past seasons";
    ShowArchive();
    boards.GetSeasonArchive(
        [this](records::ArchiveResult result) {
            // The mode is all that needs comparing, because the archive is the same for whichever
            // board and view are selected. Without this test a late reply would draw past seasons
            // over a live board.
            if (ranksMode != "archive") return;
            archive = std::move(result.seasons);
            ShowArchive();
        },
        [this](const std::string& error) {
            if (ranksMode != "archive") return;
            ranksBody->Value = "Could not load past seasons.\n\n" + error;
        });
}

void RanksScreen::SetArrows(bool older, bool newer) {
    SetShown(ranksOlder, older);
    SetShown(ranksNewer, newer);
}

// Redraws from what is held, so it serves the first load, the reply and both arrows. Three states
// come before the table: not received, no seasons at all, and a season without rows.
void RanksScreen::ShowArchive() {
    ClearRankRows();
    ranksBody->GetNode()->SetActive(true);
    if (!archive) {
        // Nothing to page through until the seasons arrive.
        SetArrows(false, false);
        ranksBody->Value = Loading;
        return;
    }
    const int count = static_cast<int>(archive->size());
    if (count == 0) {
        ranksSeasonTitle->Value = "No past seasons yet";
        SetArrows(false, false);
        ranksBody->Value = "When a season ends, its top 25 commanders are kept here.\n\n" + SeasonCountdown();
        return;
    }
    // Index 0 is the newest season. With three seasons, index 0 offers just the older arrow, 1
    // offers both and 2 just the newer one. The clamp needs at least one season, which the return
    // above ensures.
    archiveIndex = std::clamp(archiveIndex, 0, count - 1);
    const records::ArchiveSeason& s = (*archive)[static_cast<size_t>(archiveIndex)];
    ranksSeasonTitle->Value = "Season " + std::to_string(s.season) + "  <size=24>" + Day(s.started) + " - " +
                              Day(s.ended) + "</size>";
    // The newest season comes first, so "<" steps back in time.
    SetArrows(archiveIndex<count - 1, archiveIndex> 0);
    if (s.rows.empty()) {
        ranksBody->Value = "Nobody won a Core Sector or earned points in this season.";
        return;
    }
    // The heading counts the rows received, so a season with 12 ranked players reads "Top 12", not
    // 25.
    ranksBody->Value = "<b>Top " + std::to_string(s.rows.size()) + " at the end of Season " +
                       std::to_string(s.season) + "</b>";
    RankRow(ArchiveCols, Heads(ArchiveCols), "head", 0);
    for (size_t i = 0; i < s.rows.size(); ++i) {
        const records::ArchiveRow& row = s.rows[i];
        RankRow(ArchiveCols,
                {RankText(row.rank), NameCell(row.name, row.me), Num(row.cores), Num(row.points)},
                row.me ? "me" : "row", static_cast<int>(i));
    }
}

// ---- boards ----

void RanksScreen::LoadBoard(bool season) {
    // The selection is copied at the time of the request, and `current` compares the copies with
    // the fields when the answer comes. If the player taps Core Sectors while Points is loading,
    // the Points reply finds "cores" in ranksBoard and is dropped, as is its error. The season
    // flag needs no test of its own, since it follows from the mode.
    const std::string board = ranksBoard, mode = ranksMode;
    const bool friends = ranksFriends;
    auto current = [this, board, mode, friends] {
        return ranksBoard == board && ranksMode == mode && ranksFriends == friends;
    };
    boards.GetLeaderboard(
        board, friends ? "friends" : "top",
        [this, current, season](records::BoardResult result) {
            if (current()) ShowBoard(result, season);
        },
        [this, current](const std::string& error) {
            if (current()) ranksBody->Value = "Could not load leaderboards.\n\n" + error;
        },
        season);
}

// Chooses the body text first, then draws the table. An empty board returns before the table: on
// the way here from LoadBoard the rows are already cleared, so the message stands alone.
void RanksScreen::ShowBoard(const records::BoardResult& r, bool season) {
    // In the friends view the total includes the player, so a total of 1 means no friends yet and
    // a total of 4 reads "You and your 3 friends". Outside that view this is true whatever the
    // total.
    const bool hasCompany = !ranksFriends || r.total > 1;
    if (r.records.empty()) {
        ranksBody->Value =
            std::string(hasCompany ? ""
                                   : "<b>No friends yet.</b>\n\nTap Friends on the title screen to "
                                     "invite friends or add a friend's code, then see how you "
                                     "rank against them here.\n\n") +
            (ranksBoard == "cores" ? "No Core Sectors captured yet. Take a gold crown to be the first!"
                                   : "No scores yet. Win a battle to be the first!");
        return;
    }
    const std::int64_t shown = static_cast<std::int64_t>(r.records.size());
    if (ranksFriends && !hasCompany)
        ranksBody->Value =
            "<b>No friends yet</b>, so you are ranked on your own.\n<size=26>Tap Friends on the "
            "title screen to invite friends or add a friend's code, then see how you rank "
            "against them here.</size>";
    else if (ranksFriends)
        ranksBody->Value = "<b>You and your " + Plural(r.total - 1, " friend", " friends") + "</b>";
    else if (shown < r.total)
        ranksBody->Value =
            "<b>Top " + std::to_string(shown) + " of " + std::to_string(r.total) + " commanders</b>";
    else
        ranksBody->Value = "<b>All " + Plural(r.total, " commander", " commanders") + "</b>";

    ClearRankRows();
    const RankCols& cols = ColsFor(ranksBoard, season);
    RankRow(cols, Heads(cols), "head", 0);
    // Remembers whether the player is among the listed rows, so that they are not added a second
    // time below.
    bool meShown = false;
    for (size_t i = 0; i < r.records.size(); ++i) {
        const records::BoardRecord& record = r.records[i];
        meShown = meShown || record.me;
        RankRow(cols, RankCells(ranksBoard, record), record.me ? "me" : "row", static_cast<int>(i));
    }
    // A rank of 0 means the player has no place on this board, and nothing is added. A player
    // ranked 250th under a list of 100 gets a "..." row and then their own.
    if (r.mine.rank > 0 && !meShown) {
        RankRow(cols, {"...", "", "", ""}, "gap", 0);
        // The reply is const, so a copy is marked as the player's. The mark makes RankCells add
        // "(you)" to the name.
        records::BoardRecord mine = r.mine;
        mine.me = true;
        RankRow(cols, RankCells(ranksBoard, mine), "me", 0);
    }
}

// ---- offline ----

void RanksScreen::ShowOfflineRanks(const std::string& board, bool season, bool past) {
    // OpenRanks has done these two steps already, but this method is public and must also give a
    // clean table when called directly.
    ClearRankRows();
    ranksBody->GetNode()->SetActive(true);
    // A save without a name gives "You (you)" no chance to be blank: the name cell always has
    // text, even before a name has been chosen.
    const std::string me = NameCell(save.HasName() ? save.playerName : "You", true);
    const bool signedIn = client.SignedIn();
    const std::string reason =
        signedIn ? "The game server cannot be reached right now" : "You are playing offline";
    const std::string hint = signedIn ? "" : " Sign in from Online & Settings to see every commander.";

    if (past) {
        ranksSeasonTitle->Value = "Past seasons";
        SetArrows(false, false);
        ranksBody->Value =
            "<b>" + reason + ".</b> <size=26>Past seasons show here when you are online." + hint + "</size>";
        RankRow(ArchiveCols, Heads(ArchiveCols), "head", 0);
        RankRow(ArchiveCols, {"-", me, "-", "-"}, "me", 0);
        return;
    }
    // The cell count must fit the set ColsFor returns for the same board: four for levels, five
    // for net worth, three for the rest. A dash marks what the save cannot tell, such as the rank,
    // season figures and the market value of assets.
    std::vector<std::string> cells;
    if (board == "levels")
        cells = {"-", me, Num(save.level), season ? "-" : Num(save.totalPoints)};
    else if (board == "networth")
        cells = {"-", me, "-", Num(save.points), "-"};
    else if (board == "cores")
        cells = {"-", me, season ? "-" : Num(save.coreSectorsHeld)};
    else
        cells = {"-", me, season ? "-" : Num(save.totalPoints)};
    ranksBody->Value = "<b>" + reason + ".</b> <size=26>Your own records on this phone" +
                       (season || board == "networth" ? "; the rest need the server." : ".") + hint +
                       "</size>";
    const RankCols& cols = ColsFor(board, season);
    RankRow(cols, Heads(cols), "head", 0);
    RankRow(cols, cells, "me", 0);
}

// ---- rows and cells ----

void RanksScreen::RankRow(const RankCols& cols, const std::vector<std::string>& cells,
                          const std::string& kind, int index) {
    // "head", "me" and "gap" are the special kinds; another word gives a plain row. The index
    // matters for the striping alone: even rows are white, odd ones pale blue, while the heading
    // and the player's row have fixed colours.
    const bool head = kind == "head", me = kind == "me";
    Color color = head ? Palette::Sky
                  : me ? Palette::Lighten(Palette::Gold, 0.45f)
                       : (index % 2 == 0 ? Color{1, 1, 1, 0.75f} : Color{0.93f, 0.97f, 1, 0.75f});
    auto* row = UIKit::Image("Row", ranksTable, Art::Rounded(), color, false);
    Node* node = row->GetNode();
    node->AddComponent<engine::ui::LayoutElement>()->PreferredHeight = head            ? 64.0f
                                                                       : kind == "gap" ? 40.0f
                                                                                       : 70.0f;

    const int size = head ? 26 : 30;
    // Stops at the shorter of the two lists. The "gap" row relies on this: it passes four cells to
    // tables of three, four or five columns.
    for (size_t i = 0; i < cols.size() && i < cells.size(); ++i) {
        auto* text =
            UIKit::Text(CellName(i), node, cells[i], size,
                        head ? Color{1, 1, 1, 1} : Palette::Ink, cols[i].Align, head || me || i == 0, false);
        // Only the rank cell carries our colour tags; a name shows exactly as its commander typed it.
        text->SupportRichText = i == 0;
        text->VerticalOverflow = engine::ui::VerticalWrapMode::Truncate;
        // A long name shrinks from the normal size down to 18 and is then cut off, so it does not
        // run into the next row.
        text->ResizeTextForBestFit = true;
        text->ResizeTextMinSize = 18;
        text->ResizeTextMaxSize = size;
        Node* cell = text->GetNode();
        // The anchors place the cell by shares of the row and the offsets take 10 units off either
        // side. In a row 1000 wide, a column from 0.15 to 0.6 spans 150 to 600 and its text 160 to
        // 590.
        cell->AnchorMin = {cols[i].X0, 0};
        cell->AnchorMax = {cols[i].X1, 1};
        cell->SetOffsetMin({10, 0});
        cell->SetOffsetMax({-10, 0});
    }
}

// Removes the table's children except the body text, which lives in the same node and is reused
// for each selection.
void RanksScreen::ClearRankRows() {
    for (int i = 0; i < ranksTable->ChildCount(); ++i)
        if (ranksTable->Child(i) != ranksBody->GetNode()) ranksTable->Child(i)->Destroy();
}

// An unknown board name gets the points columns, just as RankCells gives it a single score cell.
// The reference is to a static set, so callers may keep it.
const RankCols& RanksScreen::ColsFor(const std::string& board, bool season) {
    if (board == "cores") return season ? SeasonCoresCols : CoresCols;
    if (board == "networth") return WorthCols;
    if (board == "levels") return season ? SeasonLevelsCols : LevelsCols;
    return season ? SeasonPointsCols : PointsCols;
}

std::vector<std::string> RanksScreen::Heads(const RankCols& cols) {
    std::vector<std::string> heads;
    for (const RankCol& col : cols) heads.push_back(col.Head);
    return heads;
}

// What score and sub mean depends on the board. For net worth, score is the total and sub the
// assets, so a score of 1,500 with a sub of 1,200 gives 1,200, 300 and 1,500. For levels, score is
// the level and sub the points that settle a tie. Other boards use score alone.
std::vector<std::string> RanksScreen::RankCells(const std::string& board, const records::BoardRecord& r) {
    std::vector<std::string> cells{RankText(r.rank), NameCell(r.name, r.me)};
    if (board == "networth") {
        cells.insert(cells.end(), {Num(r.sub), Num(r.score - r.sub), Num(r.score)});
    } else if (board == "levels") {
        cells.insert(cells.end(), {Num(r.score), Num(r.sub)});
    } else {
        cells.push_back(Num(r.score));
    }
    return cells;
}

// The range test also guards the array: rank 1 reads Medals[0] and rank 3 Medals[2], while 0 or a
// negative rank stays plain text. RankRow must allow rich text in this column, or the tags would
// show as letters.
std::string RanksScreen::RankText(std::int64_t rank) {
    static constexpr const char* Medals[] = {"#E08600", "#1E88C8", "#D8432F"};
    const std::string number = std::to_string(rank);
    if (rank >= 1 && rank <= 3) return std::string("<color=") + Medals[rank - 1] + ">" + number + "</color>";
    return number;
}

std::string RanksScreen::Num(std::int64_t n) {
    // Built forwards: GCC 12 warns falsely (-Wrestrict) on inserting into the string in place.
    const std::string digits = std::to_string(n);
    // Skips the minus sign so that it is not counted as a digit: -123456 becomes "-123,456", not
    // "-,123,456".
    const std::size_t start = n < 0 ? 1 : 0;
    std::string grouped = digits.substr(0, start);
    for (std::size_t i = start; i < digits.size(); ++i) {
        // A comma goes in where the digits left are a multiple of three: in 12345 that is before
        // the 3. The first test stops 123 from starting with a comma.
        if (i > start && (digits.size() - i) % 3 == 0) grouped += ',';
        grouped += digits[i];
    }
    return grouped;
}

std::string RanksScreen::Day(std::int64_t unix) {
    const engine::Clock& clock = engine::DefaultClock();
    return engine::DayAndShortMonth(clock, engine::TimePoint(std::chrono::seconds(unix)));
}

std::string RanksScreen::CellName(size_t column) {
    // Appended rather than "C" + text: GCC 12 at -O3 reports a false -Wrestrict inside <string> for a
    // literal put before a temporary string (GCC bug 105329).
    std::string name = "C";
    name += std::to_string(column);
    return name;
}

// Measures from the server's `now` in the season figures, not from the phone's clock, so the text
// changes when new figures arrive or the note is rebuilt from them. An end of 0 or less counts as
// unknown.
std::string RanksScreen::SeasonCountdown() const {
    if (!client.Season || client.Season->ends_at <= 0) return "";
    const records::SeasonInfo& s = *client.Season;
    const std::string season = "Season " + std::to_string(s.season);
    const std::int64_t left = s.ends_at - s.now;
    if (left <= 0) return season + " is ending";
    // Each remainder feeds the next unit. 266400 seconds give 3 days, with 7200 left over, so "3d
    // 2h"; 5400 give "1h 30m"; under a minute reads "0m".
    const std::int64_t d = left / 86400, h = left % 86400 / 3600, m = left % 3600 / 60;
    const std::string span = left > 86399 ? std::to_string(d) + "d " + std::to_string(h) + "h"
                             : h >= 1     ? std::to_string(h) + "h " + std::to_string(m) + "m"
                                          : std::to_string(m) + "m";
    return season + " ends in <b>" + span + "</b>";
}

}  // namespace menus
