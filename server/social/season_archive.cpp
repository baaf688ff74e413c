/*
 * Copies the best rows of each ended season into the archive and lists them. List rolls over
 * first, so a season that has just ended shows without waiting for housekeeping. Progress is a
 * single stored number, the last season archived, and it moves on in the same transaction as the
 * rows it stands for.
 */
#include "server/social/season_archive.h"

#include "server/social/ranking.h"

namespace server {

// Counts back from the running season in whole lengths: with season 7 running, season 5 started 60
// days before season 7 did.
SeasonCalendar::Season SeasonArchive::Numbered(int number, std::int64_t now) const {
    SeasonCalendar::Season current = seasons_.At(now);
    std::int64_t started =
        current.started - static_cast<std::int64_t>(current.number - number) * SeasonCalendar::Length;
    return {number, started, started + SeasonCalendar::Length};
}

// The oldest ended season still to archive. On a new database the archive begins with the first
// season that has figures, so seasons from before the server ran do not show as empty.
std::optional<int> SeasonArchive::NextToArchive(SocialTx& tx, int current) {
    int done = 0;
    if (auto text = tx.Meta(ArchivedKey)) {
        done = std::stoi(*text);
    } else {
        // If the lowest season with figures is 4, `done` becomes 3 and season 4 comes next; with
        // no figures at all, nothing is due until the running season ends.
        int lowest = tx.LowestStandingSeason();
        done = (lowest > 0 ? lowest : current) - 1;
    }
    if (done + 1 >= current) return std::nullopt;
    return done + 1;
}

void SeasonArchive::RollOver() {
    std::int64_t now = engine::UnixSeconds(clock_.Now());
    int current = seasons_.At(now).number;
    for (bool more = true; more;) {
        // A cheap look first: most calls find nothing to do and need no write.
        storage_.Read([&](SocialTx& tx) { more = NextToArchive(tx, current).has_value(); });
        if (!more) break;
        storage_.Write([&](SocialTx& tx) -> std::optional<ApiError> {
            // Asked again inside the write, because another node may have archived this season
            // since the read.
            auto next = NextToArchive(tx, current);
            more = next.has_value();
            if (!next) return std::nullopt;
            SeasonCalendar::Season season = Numbered(*next, now);
            ArchivedSeason archived{*next, season.started, season.ends, tx.SeasonPlayers(*next), {}};
            std::vector<ArchivedRow> top = tx.SeasonTop(*next, TopRows);
            std::vector<RankEntry> entries;
            for (const ArchivedRow& row : top)
                entries.push_back({row.userId, row.name, row.cores, row.points, 0});
            // The entries go in with rank 0; the ranks archived below are read back after this
            // call, along with the order of the rows.
            Rank(entries, true);
            for (const RankEntry& e : entries) {
                std::int64_t points = e.sub;
                archived.rows.push_back({static_cast<int>(e.rank), e.id, e.name, e.score, points});
            }
            tx.AddArchivedSeason(archived);
            // Written last but in the same transaction as the season, so the mark and the rows
            // agree.
            tx.SetMeta(ArchivedKey, std::to_string(*next));
            return std::nullopt;
        });
    }
}

records::ArchiveResult SeasonArchive::List(const Caller& caller) {
    RollOver();
    records::ArchiveResult result;
    storage_.Read([&](SocialTx& tx) {
        for (const ArchivedSeason& s : tx.ArchivedSeasons()) {
            records::ArchiveSeason season{s.season, s.started, s.ended, s.players, {}};
            for (const ArchivedRow& row : s.rows)
                season.rows.push_back(
                    {row.rank, row.name, row.cores, row.points, row.userId == caller.userId});
            result.seasons.push_back(season);
        }
    });
    return result;
}

}  // namespace server
