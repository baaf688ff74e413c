// The season archive: each ended season's top rows.
#include "server/storage/sqlite_social_tx.h"

namespace server {

// Prefers the commander's current display name and falls back to the one kept in the season row
// when the account is gone or its name is empty. Equal cores and points are ordered by the earlier
// updated_at. Rows with neither cores nor points are left out, and the first field of each result
// stays 0 because no rank is worked out here.
std::vector<ArchivedRow> SqliteSocialTx::SeasonTop(int season, int count) {
    Statement& q = db_.Prepare(
        "SELECT ss.user_id, COALESCE(NULLIF(u.display_name, ''), ss.name), ss.cores, ss.points "
        "FROM season_standings ss LEFT JOIN users u ON u.id = ss.user_id "
        "WHERE ss.season = ? AND (ss.cores > 0 OR ss.points > 0) "
        "ORDER BY ss.cores DESC, ss.points DESC, ss.updated_at LIMIT ?");
    q.Bind(season, count);
    std::vector<ArchivedRow> rows;
    while (q.Step()) rows.push_back({0, q.Text(0), q.Text(1), q.Int(2), q.Int(3)});
    return rows;
}

// Counts every row of the season, including the ones without cores or points that SeasonTop skips,
// so it can exceed the length of that list.
int SqliteSocialTx::SeasonPlayers(int season) {
    Statement& q = db_.Prepare("SELECT count(*) FROM season_standings WHERE season = ?").Bind(season);
    StepOnce(q);
    int players = static_cast<int>(q.Int(0));
    Done(q);
    return players;
}

void SqliteSocialTx::AddArchivedSeason(const ArchivedSeason& s) {
    db_.Prepare("INSERT INTO season_archive (season, started, ended, players) VALUES (?, ?, ?, ?)")
        .Bind(s.season, s.started, s.ended, s.players)
        .Run();
    // Position counts 1, 2, 3 in the order of s.rows and is what ArchivedSeasons sorts by, while
    // rank is stored as given.
    int position = 0;
    for (const ArchivedRow& row : s.rows) {
        std::optional<std::string> user;
        // An empty userId is stored as NULL, and ArchivedSeasons turns it back into an empty
        // string.
        if (!row.userId.empty()) user = row.userId;
        db_.Prepare(
               "INSERT INTO season_archive_rows (season, position, rank, user_id, name, cores, points) "
               "VALUES (?, ?, ?, ?, ?, ?, ?)")
            .Bind(s.season, ++position, row.rank, user, row.name, row.cores, row.points)
            .Run();
    }
}

std::vector<ArchivedSeason> SqliteSocialTx::ArchivedSeasons() {
    std::vector<ArchivedSeason> seasons;
    Statement& q =
        db_.Prepare("SELECT season, started, ended, players FROM season_archive ORDER BY season DESC").Bind();
    while (q.Step())
        seasons.push_back({static_cast<int>(q.Int(0)), q.Int(1), q.Int(2), static_cast<int>(q.Int(3)), {}});
    // Runs after the season list has been read to its end, with one query per season. A season
    // without archived rows keeps its empty list.
    for (ArchivedSeason& s : seasons) {
        Statement& rows = db_.Prepare(
                                 "SELECT rank, COALESCE(user_id, ''), name, cores, points FROM "
                                 "season_archive_rows WHERE season = ? ORDER BY position")
                              .Bind(s.season);
        while (rows.Step())
            s.rows.push_back(
                {static_cast<int>(rows.Int(0)), rows.Text(1), rows.Text(2), rows.Int(3), rows.Int(4)});
    }
    return seasons;
}

}  // namespace server
