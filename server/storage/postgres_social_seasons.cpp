// The season archive: each ended season's top rows.
#include "server/storage/postgres_social_tx.h"

namespace server {

// The LEFT JOIN keeps a row whose account is gone, with an empty id and the name stored in the
// standings; a living account shows its current display name when it has one. Rows with neither
// cores nor points are left out, and a full tie goes to the row updated earliest.
std::vector<ArchivedRow> PostgresSocialTx::SeasonTop(int season, int count) {
    PgRows q = db_.Query(
        "SELECT COALESCE(ss.user_id, ''), COALESCE(NULLIF(u.display_name, ''), ss.name), ss.cores, ss.points "
        "FROM season_standings ss LEFT JOIN users u ON u.id = ss.user_id "
        "WHERE ss.season = $1 AND (ss.cores > 0 OR ss.points > 0) "
        "ORDER BY ss.cores DESC, ss.points DESC, ss.updated_at LIMIT $2",
        season, count);
    std::vector<ArchivedRow> rows;
    for (int r = 0; r < q.Count(); ++r)
        rows.push_back({0, q.Text(r, 0), q.Text(r, 1), q.Int(r, 2), q.Int(r, 3)});
    return rows;
}

// Counts rows SeasonTop leaves out as well, those with zero cores and points, so the figure can
// exceed the number of archived rows.
int PostgresSocialTx::SeasonPlayers(int season) {
    return static_cast<int>(
        db_.Query("SELECT count(*) FROM season_standings WHERE season = $1", season).Int(0, 0));
}

void PostgresSocialTx::AddArchivedSeason(const ArchivedSeason& s) {
    db_.Query("INSERT INTO season_archive (season, started, ended, players) VALUES ($1, $2, $3, $4)",
              s.season, s.started, s.ended, s.players);
    // Position is stored apart from rank so the given order survives equal ranks: ranks 1, 1, 3
    // get positions 1, 2, 3, and ArchivedSeasons sorts by position.
    int position = 0;
    for (const ArchivedRow& row : s.rows) {
        std::optional<std::string> user;
        // An empty id is stored as NULL, which ArchivedSeasons turns back into an empty text.
        if (!row.userId.empty()) user = row.userId;
        db_.Query(
            "INSERT INTO season_archive_rows (season, position, rank, user_id, name, cores, points) "
            "VALUES ($1, $2, $3, $4, $5, $6, $7)",
            s.season, ++position, row.rank, user, row.name, row.cores, row.points);
    }
}

std::vector<ArchivedSeason> PostgresSocialTx::ArchivedSeasons() {
    std::vector<ArchivedSeason> seasons;
    PgRows q = db_.Query("SELECT season, started, ended, players FROM season_archive ORDER BY season DESC");
    for (int r = 0; r < q.Count(); ++r)
        seasons.push_back(
            {static_cast<int>(q.Int(r, 0)), q.Int(r, 1), q.Int(r, 2), static_cast<int>(q.Int(r, 3)), {}});
    for (ArchivedSeason& s : seasons) {
        PgRows rows = db_.Query(
            "SELECT rank, COALESCE(user_id, ''), name, cores, points FROM season_archive_rows WHERE season = "
            "$1 "
            "ORDER BY position",
            s.season);
        for (int r = 0; r < rows.Count(); ++r)
            s.rows.push_back({static_cast<int>(rows.Int(r, 0)), rows.Text(r, 1), rows.Text(r, 2),
                              rows.Int(r, 3), rows.Int(r, 4)});
    }
    return seasons;
}

}  // namespace server
