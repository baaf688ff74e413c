/*
 * Checks ranks, totals and season figures by calling a running server through get_leaderboard,
 * season_info and season_archive. Tests create players, hand in their figures with Submit, read a
 * board back with Board and compare it through Rows. Time passes only when the fixture's clock is
 * advanced; after a jump of a season or more, players sign in again before calls are made as them.
 * Housekeep runs the periodic work that archives ended seasons. The last two tests restart the
 * server with another season_start and check that the numbering of seasons holds.
 */
#include "social_fixture.h"

namespace servertest {
namespace {

using engine::Json;

class LeaderboardTest : public OnEveryBackend<SocialTest> {
  protected:
    // The board is asked for as p, which matters because the me flags and the mine row depend on
    // the caller. The defaults give the all-time top view.
    Json Board(const Player& p, const std::string& board, bool season = false,
               const std::string& view = "top") {
        return Call(p, "get_leaderboard", {{"board", board}, {"view", view}, {"season", season}});
    }
    // name -> (rank, score, sub) of the board's rows
    static std::map<std::string, std::tuple<int, int, int>> Rows(const Json& board) {
        // Keyed by name, so two rows with one name would collapse into one: players on a board
        // need distinct names. The order of the records is lost here, and the rank in the tuple
        // stands in for it.
        std::map<std::string, std::tuple<int, int, int>> rows;
        for (const Json& r : board["records"]) rows[r["name"]] = {r["rank"], r["score"], r["sub"]};
        return rows;
    }
};

TEST_P(LeaderboardTest, EveryCommanderIsRankedAndTiesFollowTheBoardsRules) {
    Player a = NewPlayer("Ada"), b = NewPlayer("Bo"), c = NewPlayer("Cy"), d = NewPlayer("Di");
    NewDeviceSession("nameless-device");  // no commander name: not on the boards
    Submit(a, 500, 3, 5);
    Submit(b, 500, 1, 5);
    Submit(c, 300, 9, 6);
    // A later submit replaces the earlier figure, so Bo shows 700 and not 1200. Di submits nothing
    // and still gets a row with 0 points.
    Submit(b, 700, 1, 5);

    Json points = Board(a, "points");
    EXPECT_EQ(points["total"], 4);
    using Row = std::tuple<int, int, int>;
    EXPECT_EQ(Rows(points),
              (std::map<std::string, Row>{
                  {"Bo", {1, 700, 0}}, {"Ada", {2, 500, 0}}, {"Cy", {3, 300, 0}}, {"Di", {4, 0, 0}}}));
    // Equal figures share a rank.
    Submit(c, 500, 9, 6);
    // Cy rises from 300 to 500 and ties with Ada behind Bo's 700, so both are second.
    EXPECT_EQ(std::get<0>(Rows(Board(a, "points"))["Cy"]), 2);
    EXPECT_EQ(std::get<0>(Rows(Board(a, "points"))["Ada"]), 2);
    // Levels: the same level ranks more points higher.
    EXPECT_EQ(Rows(Board(a, "levels")),
              (std::map<std::string, Row>{
                  {"Cy", {1, 6, 500}}, {"Bo", {2, 5, 700}}, {"Ada", {3, 5, 500}}, {"Di", {4, 0, 0}}}));
    EXPECT_EQ(std::get<0>(Rows(Board(a, "cores"))["Cy"]), 1);
    // The caller's own row comes apart from the records, here for a player who has submitted
    // nothing.
    Json mine = Board(d, "points")["mine"];
    EXPECT_EQ(mine["rank"], 4);
    EXPECT_TRUE(mine["me"]);
}

TEST_P(LeaderboardTest, ABoardShowsTheTopFiftyAndTheCallersOwnRow) {
    std::vector<Player> players;
    for (int i = 0; i < 55; ++i) {
        players.push_back(NewPlayer("P" + std::to_string(i)));
        // Points fall from 1000 for P0 to 946 for P54 without ties, so rank is index plus one. P49
        // with 951 takes the last of the 50 rows, and the caller P54 is ranked 55.
        Submit(players.back(), 1000 - i, 0, 1);
    }
    Json board = Board(players.back(), "points");
    EXPECT_EQ(board["total"], 55);
    EXPECT_EQ(board["records"].size(), 50u);
    for (const Json& r : board["records"]) EXPECT_FALSE(r["me"]);
    EXPECT_EQ(board["mine"]["rank"], 55);
    EXPECT_EQ(board["mine"]["name"], "P54");
}

TEST_P(LeaderboardTest, TheFriendsViewRanksThePlayerAmongTheirFriends) {
    Player a = NewPlayer("Ada"), b = NewPlayer("Bo"), c = NewPlayer("Cy");
    Submit(a, 100, 0, 1);
    Submit(b, 200, 0, 1);
    Submit(c, 900, 0, 1);
    Json alone = Board(a, "points", false, "friends");
    EXPECT_EQ(alone["total"], 1);
    // One call with Bo's code is enough to bring Bo into Ada's view. Cy has the most points, 900,
    // but is no friend and takes up no rank.
    Call(a, "friend_add", {{"code", Call(b, "friend_info")["code"]}});
    Json friends = Board(a, "points", false, "friends");
    EXPECT_EQ(friends["total"], 2);
    using Row = std::tuple<int, int, int>;
    EXPECT_EQ(Rows(friends), (std::map<std::string, Row>{{"Bo", {1, 200, 0}}, {"Ada", {2, 100, 0}}}));
    // Indexing the records checks their order as well, which Rows cannot: Ada's 100 comes after
    // Bo's 200.
    EXPECT_TRUE(friends["records"][1]["me"]);
}

TEST_P(LeaderboardTest, TheFriendsViewCountsFriendsWhoHaveNotPlayedThisSeason) {
    Player a = NewPlayer("Ada"), b = NewPlayer("Bo");
    Call(a, "friend_add", {{"code", Call(b, "friend_info")["code"]}});
    clock.Advance(server::SeasonCalendar::Length);
    SignInAgain(a);
    for (const char* board : {"levels", "networth"}) {
        Json season = Board(a, board, true, "friends");
        EXPECT_TRUE(season["records"].empty()) << board;
        EXPECT_EQ(season["total"], 2) << board << ": a total of 1 would read as no friends";
    }
}

TEST_P(LeaderboardTest, NetWorthIsAssetsAtMarketValueAndPointsHeld) {
    Player seller = NewPlayer("Seller"), buyer = NewPlayer("Buyer");
    Json shards = Json::array({0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0});
    Save(seller, {0, 0, 1, {{"heroShards", shards}}});
    Save(buyer, {5000, 5000, 1, Json::object()});
    // This sale gives shard_3 its market value of 1000, so it has to happen before the board is
    // read.
    Call(seller, "market_list", {{"asset", "shard_3"}, {"price", 1000}, {"qty", 1}});
    Call(buyer, "market_buy", {{"id", Call(buyer, "market_browse")["listings"][0]["id"]}, {"qty", 1}});
    // The fifth argument is the points held, the last one the assets. Buyer: 2995 + 1 x 1000 =
    // 3995, where hero_99 adds nothing. Seller: 995 + 2 x 1000 = 2995. The sub figure is the asset
    // part alone.
    Submit(buyer, 5000, 0, 1, 2995, R"({"shard_3":1,"hero_99":4})");
    Submit(seller, 0, 0, 1, 995, R"({"shard_3":2})");
    using Row = std::tuple<int, int, int>;
    EXPECT_EQ(Rows(Board(buyer, "networth")),
              (std::map<std::string, Row>{{"Buyer", {1, 3995, 1000}}, {"Seller", {2, 2995, 2000}}}))
        << "unknown ids are worth nothing";
}

TEST_P(LeaderboardTest, SeasonBoardsCountWhatWasEarnedThisSeason) {
    Player a = NewPlayer("Ada"), b = NewPlayer("Bo");
    Submit(a, 100, 2, 3);
    clock.Advance(server::SeasonCalendar::Length);
    SignInAgain(a);
    SignInAgain(b);
    // Submitted figures are running totals, and the season boards show the rise since the last
    // season: 150 - 100 = 50 points and 3 - 2 = 1 core.
    Submit(a, 150, 3, 4);
    using Row = std::tuple<int, int, int>;
    EXPECT_EQ(Rows(Board(b, "points", true)),
              (std::map<std::string, Row>{{"Ada", {1, 50, 0}}, {"Bo", {2, 0, 0}}}));
    EXPECT_EQ(Rows(Board(b, "cores", true)),
              (std::map<std::string, Row>{{"Ada", {1, 1, 0}}, {"Bo", {2, 0, 0}}}));
    // Levels and net worth this season: only who played this season.
    EXPECT_EQ(Rows(Board(b, "levels", true)), (std::map<std::string, Row>{{"Ada", {1, 4, 50}}}));
    EXPECT_EQ(Board(b, "networth", true)["total"], 1);
    EXPECT_EQ(Rows(Board(b, "points")),
              (std::map<std::string, Row>{{"Ada", {1, 150, 0}}, {"Bo", {2, 0, 0}}}));
}

TEST_P(LeaderboardTest, UnknownBoardsAndViewsAreRefused) {
    Player a = NewPlayer("Ada");
    EXPECT_EQ(Refusal(a, "get_leaderboard", {{"board", "gold"}, {"view", "top"}}), "Unknown board 'gold'");
    EXPECT_EQ(Refusal(a, "get_leaderboard", {{"board", "points"}, {"view", "all"}}), "Unknown view 'all'");
}

TEST_P(LeaderboardTest, EndedSeasonsAreArchivedOnceEvenAfterDowntime) {
    std::vector<Player> players;
    for (int i = 0; i < 27; ++i) {
        players.push_back(NewPlayer("C" + std::to_string(i)));
        Submit(players.back(), 10 * i, i % 5, 1);
    }
    int season = Call(players[0], "season_info")["season"];
    Housekeep();
    // The running season is not in the archive, even after housekeeping.
    EXPECT_TRUE(Call(players[0], "season_archive")["seasons"].empty());

    // Down across two season boundaries.
    clock.Advance(2 * server::SeasonCalendar::Length + 3600);
    SignInAgain(players[0]);
    SignInAgain(players[26]);
    // The second pass must find both seasons archived already and add nothing.
    Housekeep();
    Housekeep();
    Json seasons = Call(players[26], "season_archive")["seasons"];
    ASSERT_EQ(seasons.size(), 2u);
    // The newest season comes first. Nobody played in this one, yet it gets an entry, with no
    // rows.
    EXPECT_EQ(seasons[0]["season"], season + 1);
    EXPECT_TRUE(seasons[0]["rows"].empty());
    Json ended = seasons[1];
    EXPECT_EQ(ended["season"], season);
    EXPECT_EQ(ended["players"], 27);
    EXPECT_EQ(ended["ended"].get<std::int64_t>() - ended["started"].get<std::int64_t>(),
              server::SeasonCalendar::Length);
    // The archive keeps 25 rows, while the players figure counts all 27.
    ASSERT_EQ(ended["rows"].size(), 25u);
    // By Core Sectors won, then points: 4 cores for C24, C19, C14, C9, C4.
    EXPECT_EQ(ended["rows"][0],
              (Json{{"rank", 1}, {"name", "C24"}, {"cores", 4}, {"points", 240}, {"me", false}}));
    EXPECT_EQ(ended["rows"][4]["name"], "C4");
    EXPECT_EQ(ended["rows"][5]["cores"], 3);
    EXPECT_EQ(seasons, Call(players[26], "season_archive")["seasons"]);
    // The new season starts from 0.
    EXPECT_EQ(std::get<1>(Rows(Board(players[0], "cores", true))["C24"]), 0);
}

// Given no first day, a server counts season 1 from the day it first started and keeps that day across
// restarts.
TEST_P(LeaderboardTest, AServerWithoutAFirstDayOpensSeasonOneOnItsFirstDay) {
    StopServer();
    config.season_start = "";
    StartServer();
    Player ada = NewPlayer("Ada");
    Json first = Call(ada, "season_info");
    EXPECT_EQ(first["season"], 1);
    // Cuts the time back to midnight UTC, as a day has 86400 seconds: the first season is counted
    // from the start of the day, not from the moment the server started.
    const std::int64_t midnight = clock.Unix() - clock.Unix() % 86400;
    EXPECT_EQ(first["ends_at"], midnight + server::SeasonCalendar::Length);
    EXPECT_EQ(first["days_left"], 30);

    clock.Advance(server::SeasonCalendar::Length + 3600);
    // The restart comes after the jump on purpose: a server that took this start for its first day
    // would answer 1 below.
    StopServer();
    StartServer();
    SignInAgain(ada);
    EXPECT_EQ(Call(ada, "season_info")["season"], 2) << "the recorded day, not the day of this start";
}

// A database with season figures from before servers recorded their first day keeps the date they were
// counted from: its season boards stay where they were.
TEST_P(LeaderboardTest, SeasonFiguresCountedBeforeKeepTheirNumbers) {
    Player ada = NewPlayer("Ada");
    Submit(ada, 100, 1, 2);
    const int counted = Call(ada, "season_info")["season"];
    // With a count of 1 the test would prove nothing, since a server that began counting anew
    // would also answer 1.
    ASSERT_GT(counted, 1) << "this fixture's server counts from 2026-01-01";
    StopServer();
    config.season_start = "";
    StartServer();
    EXPECT_EQ(Call(ada, "season_info")["season"], counted);
    using Row = std::tuple<int, int, int>;
    EXPECT_EQ(Rows(Board(ada, "points", true)), (std::map<std::string, Row>{{"Ada", {1, 100, 0}}}));
}

BRAKMOOR_ON_EVERY_BACKEND(LeaderboardTest);

}  // namespace
}  // namespace servertest
