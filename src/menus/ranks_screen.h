#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/ui/text.h"
#include "online/leaderboards.h"
#include "online/nakama_client.h"
#include "presentation/screens/screen_framework.h"
#include "presentation/ui_kit.h"
#include "progression/save_data.h"
#include "records/social_records.h"

namespace menus {

// One column of a leaderboard table: its heading, its left and right edges as shares of the row's
// width, and how its cells are aligned.
struct RankCol {
    std::string Head;
    float X0 = 0, X1 = 0;
    engine::ui::TextAnchor Align = engine::ui::TextAnchor::MiddleCenter;

    static RankCol Col(std::string head, float x0, float x1, engine::ui::TextAnchor align) {
        return {std::move(head), x0, x1, align};
    }
};
using RankCols = std::vector<RankCol>;

// The leaderboards as tables: all time, this season or past seasons; the points, Core Sectors, net
// worth and levels boards; everyone or the player and their friends. Offline it shows the player's own
// figures from the save. A reply that arrives after the player has moved on to another selection is
// dropped, so one board's rows never show under another's headings.
class RanksScreen {
  public:
    static const RankCols PointsCols, CoresCols, WorthCols, LevelsCols, SeasonLevelsCols, SeasonPointsCols,
        SeasonCoresCols, ArchiveCols;

    RanksScreen(presentation::ScreenFramework& screens, online::Leaderboards& boards, const online::NakamaClient& client,
                progression::SaveData& save);

    // Shows the screen for that board with the current mode and view, and loads it.
    void OpenRanks(const std::string& board);
    // The server stopped answering or answers again: an open screen shows the save's figures, or reloads.
    void OnOnlineChanged();
    // The past season at `archiveIndex`, from the archive already received.
    void ShowArchive();
    // The table from the save alone.
    void ShowOfflineRanks(const std::string& board, bool season, bool past);
    // A board's reply as the table of the current board and view.
    void ShowBoard(const records::BoardResult& r, bool season);

    // The column set of a board, all time or this season.
    static const RankCols& ColsFor(const std::string& board, bool season);
    static std::vector<std::string> Heads(const RankCols& cols);
    static std::vector<std::string> RankCells(const std::string& board, const records::BoardRecord& record);
    // The rank cell: the medal colours for 1 to 3, else the plain number.
    static std::string RankText(std::int64_t rank);
    // A whole number with thousands separators: 12,345.
    static std::string Num(std::int64_t n);
    // The local date of a Unix time, "5 Mar".
    static std::string Day(std::int64_t unix);
    // The name of a row's text in that column: "C0", "C1"...
    static std::string CellName(size_t column);
    // "Season 4 ends in <b>3d 2h</b>", from the last season figures; empty without them.
    std::string SeasonCountdown() const;

    presentation::Screen GetScreen() const { return ranksScreen; }
    const std::string& Board() const { return ranksBoard; }
    const std::string& Mode() const { return ranksMode; }
    bool FriendsView() const { return ranksFriends; }
    int ArchiveIndex() const { return archiveIndex; }
    // The table's rows ("Row" nodes with texts "C0", "C1"...), after the body text.
    engine::ui::Node* Table() const { return ranksTable; }
    engine::ui::Text* Body() const { return ranksBody; }
    engine::ui::Text* Note() const { return ranksNote; }
    engine::ui::Text* SeasonTitle() const { return ranksSeasonTitle; }
    const presentation::UIKit::ButtonRef& OlderButton() const { return ranksOlder; }
    const presentation::UIKit::ButtonRef& NewerButton() const { return ranksNewer; }

  private:
    void Build();
    void BuildButtons(engine::ui::Node* panel);
    void BuildTable(engine::ui::Node* panel);
    void SetMode(const std::string& mode);
    void SetFriendsView(bool friends);
    void PaintTabs(bool season, bool past);
    std::string NoteText(bool season, bool past) const;
    void LoadArchive();
    void LoadBoard(bool season);
    void RankRow(const RankCols& cols, const std::vector<std::string>& cells, const std::string& kind,
                 int index);
    void ClearRankRows();
    void SetArrows(bool older, bool newer);

    presentation::ScreenFramework& screens;
    online::Leaderboards& boards;
    const online::NakamaClient& client;
    progression::SaveData& save;

    presentation::Screen ranksScreen = nullptr;
    std::string ranksBoard = "points";
    std::string ranksMode = "all";
    bool ranksFriends = false;
    std::optional<std::vector<records::ArchiveSeason>> archive;
    int archiveIndex = 0;

    presentation::UIKit::ButtonRef ranksModeAll, ranksModeSeason, ranksModeArchive;
    presentation::UIKit::ButtonRef ranksPointsTab, ranksCoresTab, ranksWorthTab, ranksLevelsTab;
    presentation::UIKit::ButtonRef ranksAllTab, ranksFriendsTab;
    presentation::UIKit::ButtonRef ranksOlder, ranksNewer;
    engine::ui::Text *ranksSeasonTitle = nullptr, *ranksNote = nullptr;
    engine::ui::Node* ranksTable = nullptr;
    engine::ui::Text* ranksBody = nullptr;
};

}  // namespace menus
