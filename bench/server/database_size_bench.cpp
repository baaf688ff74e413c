// How much the PostgreSQL database keeps per player. Fills a private cluster through the server's own
// storage functions with players shaped like the game's, reads every table's size, and does so again
// for a larger crowd on a fresh database, so the growth per player is measured rather than assumed and
// the size for a million players follows from it. Not a Google Benchmark suite: it prints its tables.
//
//   database_size_bench [--players 2000,10000] [--threads 8]
//
// The figures in docs/scaling.md come from --players 20000,100000.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/log.h"
#include "engine/random.h"
#include "engine/text.h"
#include "progression/market_assets.h"
#include "progression/save_data.h"
#include "records/server_records.h"
#include "server/core/crypto.h"
#include "server/storage/server_database.h"
#include "support/postgres/postgres_cluster.h"

namespace {

using server::SocialTx;

// What share of the players have each thing, as a live game's accounts would: most sign in with
// Google, the rest by e-mail code; most have a commander name on the boards; some play on a second
// phone; a few trade on the Market, and the inbox holds their sales and the rewards they were sent.
constexpr int kGoogleShare = 70;       // % signed in with Google, the rest by e-mail
constexpr int kNamedShare = 90;        // % with a commander name
constexpr int kSecondPhoneShare = 15;  // % with a second session
constexpr int kLastSeasonShare = 60;   // % on the previous season's board too
constexpr int kFriendsAdded = 2;       // friendships each named player starts: 3.6 friends each
constexpr int kInviteCodeShare = 40;   // % who opened the friends screen, which gives them a code
constexpr int kInvitedShare = 10;      // % who joined by another player's code
constexpr int kSellerShare = 5;        // % with listings on the Market, two each
constexpr int kTraderShare = 10;       // % who bought an item this period
constexpr int kRewardShare = 20;       // % sent a reward (Trader Bonus, invite reward)
constexpr int kSavesPerPlayer = 3;     // uploads of the save, each replacing the last

constexpr int kSeason = 42;
constexpr std::int64_t kDay = 86400;

bool Share(engine::SeededRandom& random, int percent) {
    return random.Range(0, 100) < percent;
}

std::string Digits(engine::SeededRandom& random, int count) {
    std::string digits;
    for (int i = 0; i < count; ++i) digits.push_back(static_cast<char>('0' + random.Range(0, 10)));
    return digits;
}

// The record the game uploads with save_progress, filled as a player some weeks in has it.
progression::SaveData GameSave(engine::SeededRandom& random, const std::string& name,
                               const std::string& email, bool google, int upload) {
    progression::SaveData save;
    save.level = random.Range(1, 60);
    save.totalPoints = random.Range(1000, 2'000'000) + upload * 5000;
    save.points = random.Range(0, save.totalPoints / 4 + 1);
    save.coreSectorsHeld = random.Range(0, 40);
    save.speedLevel = random.Range(0, 6);
    save.builderSlots = random.Range(1, 5);
    save.heroMask = random.Range(0, 1 << 12);
    for (int& shards : save.heroShards) shards = random.Range(0, 120);
    for (int& count : save.banners) count = random.Range(0, 4);
    for (int& count : save.relics) count = random.Range(0, 3);
    for (int& extra : save.heroExtra) extra = random.Range(0, 3);
    save.playerName = name;
    save.email = google ? "" : email;
    save.googleEmail = google ? email : "";
    save.signInMethod = google ? "google" : "email";
    save.lossStreak = random.Range(0, 4);
    save.sendPercent = 10 * random.Range(1, 10);
    save.onlineEnabled = true;
    return save;
}

// What register_profile carries from a phone.
std::string Profile(engine::SeededRandom& random, const std::string& name, const std::string& email) {
    static const char* const kModels[] = {"Pixel 7", "SM-S911B", "iPhone14,5", "Redmi Note 12", "CPH2451"};
    records::ProfilePayload profile{name,
                                    email,
                                    engine::NewGuid(),
                                    kModels[random.Range(0, 5)],
                                    "phone",
                                    "Android 14",
                                    "android",
                                    "de",
                                    "Europe/Berlin",
                                    "1.4.2",
                                    "DE",
                                    "EU",
                                    60};
    return records::ToJsonText(profile);
}

class Filler {
  public:
    Filler(server::ServerDatabase& database, int players) : database_(database), ids_(players) {}

    // Every account first, so the friendships and invites of the second pass find the players they name.
    void Run(int threads) {
        Parallel(threads, [this](int player) { CreateAccount(player); });
        Parallel(threads, [this](int player) { Play(player); });
    }

  private:
    template <typename Step>
    void Parallel(int threads, const Step& step) {
        std::atomic<int> next{0};
        std::vector<std::thread> workers;
        for (int t = 0; t < threads; ++t)
            workers.emplace_back([&] {
                for (int player; (player = next++) < static_cast<int>(ids_.size());) step(player);
            });
        for (auto& worker : workers) worker.join();
    }

    static std::string Name(int player) { return "Commander" + std::to_string(player); }
    static std::string Email(int player) { return "commander." + std::to_string(player) + "@example.net"; }
    static bool Google(int player) {
        engine::SeededRandom random(Seed(player, 1));
        return Share(random, kGoogleShare);
    }
    static std::uint64_t Seed(int player, int step) { return static_cast<std::uint64_t>(player) * 16 + step; }

    void CreateAccount(int player) {
        engine::SeededRandom random(Seed(player, 2));
        server::Account fresh;
        fresh.id = engine::NewGuid();
        fresh.username = server::RandomLetters(10);
        fresh.created_at = now_ - random.Range(0, 90) * kDay;
        fresh.email = Email(player);
        bool created = false;
        std::string identity = Google(player) ? Digits(random, 21) : "em:" + Email(player);
        ids_[player] =
            database_.Accounts()
                .FindOrCreateAccount(Google(player) ? server::IdKind::Google : server::IdKind::Custom,
                                     identity, fresh, created)
                .id;
    }

    void Play(int player) {
        engine::SeededRandom random(Seed(player, 3));
        server::Storage& accounts = database_.Accounts();
        const std::string& id = ids_[player];
        std::string name = Share(random, kNamedShare) ? Name(player) : "";
        accounts.SaveProfile(id, name, Profile(random, name, Email(player)), now_);
        for (int phone = 0; phone < (Share(random, kSecondPhoneShare) ? 2 : 1); ++phone) SignIn(id);
        progression::SaveData save;
        for (int upload = 0; upload < kSavesPerPlayer; ++upload) {
            save = GameSave(random, name, Email(player), Google(player), upload);
            accounts.StoreSave(id, save.ToJsonText(), save.totalPoints, save.level, now_,
                               [](const std::string&, std::int64_t) { return true; });
        }
        // The game submits its run after every save, named or not; the boards show the named.
        records::RunPayload run{name,        save.totalPoints,
                                save.points, save.coreSectorsHeld,
                                save.level,  progression::MarketAssets::HoldingsJson(save)};
        if (Share(random, kLastSeasonShare)) accounts.SubmitStanding(id, kSeason - 1, run, now_ - 30 * kDay);
        accounts.SubmitStanding(id, kSeason, run, now_);
        database_.Social().Write([&](SocialTx& tx) -> std::optional<server::ApiError> {
            Social(tx, random, player, !name.empty());
            return std::nullopt;
        });
    }

    // A sign-in and the refresh that follows it on the next start of the game.
    void SignIn(const std::string& id) {
        std::string session = server::RandomHex(16), refresh = server::RandomHex(16);
        std::int64_t expires = now_ + 30 * kDay;
        database_.Accounts().AddSession(session, id, refresh, expires);
        database_.Accounts().UseRefresh({session, id, refresh, server::RandomHex(16), now_, 10, expires});
    }

    void Social(SocialTx& tx, engine::SeededRandom& random, int player, bool named) {
        const std::string& id = ids_[player];
        if (named && player > 0)
            for (int f = 0; f < kFriendsAdded; ++f) {
                const std::string& other = ids_[random.Range(0, player)];
                if (other != id) tx.AddFriendship(id, other, now_);
            }
        if (Share(random, kInviteCodeShare)) tx.SetInviteCode(id, InviteCode(player));
        if (Share(random, kInvitedShare) && player > 0)
            tx.PutInvite({id, ids_[random.Range(0, player)], server::InviteStatus::Pending}, now_);
        if (Share(random, kSellerShare))
            for (int l = 0; l < 2; ++l)
                tx.AddListing({server::RandomHex(16), id, "", "shard_" + std::to_string(random.Range(0, 12)),
                               random.Range(10, 5000), random.Range(1, 20), now_});
        if (Share(random, kTraderShare) && player > 0) Trade(tx, random, id, ids_[random.Range(0, player)]);
        if (Share(random, kRewardShare)) {
            tx.AddInbox(id, random.Range(50, 2000), "", 0, "Trader Bonus, 4th place", now_ - 7 * kDay);
            tx.ClaimInbox(id, 1000);
            tx.AddInbox(id, 500, "", 0, "Invite reward", now_);
        }
    }

    // A sale as market_buy records it: the sale, both traders' tax and the seller's takings.
    void Trade(SocialTx& tx, engine::SeededRandom& random, const std::string& buyer,
               const std::string& seller) {
        int price = random.Range(10, 5000);
        std::int64_t tax = price / 200 + 1;  // about the Market's; the exact figure changes no byte
        tx.AddSale("shard_" + std::to_string(random.Range(0, 12)), price, 1, now_);
        tx.AddTraderTax(1, buyer, tax, now_);
        tx.AddTraderTax(1, seller, tax, now_);
        tx.AddInbox(seller, static_cast<int>(price - tax), "", 0, "Market sale", now_);
    }

    // Unique by the player's number, in the six letters and digits of the game's codes.
    static std::string InviteCode(int player) {
        static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
        std::string code;
        for (int i = 0; i < 6; ++i, player /= 36) code.push_back(kAlphabet[player % 36]);
        return code;
    }

    server::ServerDatabase& database_;
    std::vector<std::string> ids_;
    const std::int64_t now_ = static_cast<std::int64_t>(std::time(nullptr));
};

struct TableSize {
    std::int64_t rows = 0;
    std::int64_t bytes = 0;  // the table with its indexes and TOAST
};

struct Measurement {
    int players = 0;
    std::map<std::string, TableSize> tables;
    std::int64_t database = 0;
    double seconds = 0;
    std::string texts;  // the average sizes of the larger stored texts
};

std::int64_t Number(const std::string& text) {
    return std::strtoll(text.c_str(), nullptr, 10);
}

Measurement Measure(int players, int threads) {
    test_support::TestDatabase database;
    auto start = std::chrono::steady_clock::now();
    {
        auto opened = server::OpenDatabase({database.Url(), "", 1, threads, "size-bench"});
        Filler(*opened, players).Run(threads);
    }
    Measurement m;
    m.players = players;
    m.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // What autovacuum does to a live database: space of replaced rows marked free, maps written.
    database.Query("VACUUM ANALYZE");
    for (const std::string& row : database.Query(
             "SELECT c.relname || '|' || pg_total_relation_size(c.oid) FROM pg_class c JOIN pg_namespace n "
             "ON n.oid = c.relnamespace WHERE n.nspname = 'public' AND c.relkind = 'r' ORDER BY c.relname")) {
        std::string table = row.substr(0, row.find('|'));
        // The names come from the database's own catalogue.
        std::int64_t rows = Number(database.Query("SELECT count(*) FROM " + table).front());
        m.tables[table] = {rows, Number(row.substr(row.find('|') + 1))};
    }
    m.database = Number(database.Query("SELECT pg_database_size(current_database())").front());
    // The texts that make most of a player's bytes, as sent and as stored (PostgreSQL may compress).
    m.texts =
        database
            .Query(
                "SELECT 'save ' || round(avg(octet_length(data))) || ' B sent, ' || "
                "round(avg(pg_column_size(data))) "
                "|| ' B stored' FROM saves")
            .front() +
        "; " +
        database.Query("SELECT 'profile ' || round(avg(octet_length(data))) || ' B' FROM profiles").front() +
        "; " +
        database.Query("SELECT 'holdings ' || round(avg(octet_length(holdings))) || ' B' FROM standings")
            .front();
    return m;
}

std::string Grouped(double value) {
    long long whole = std::llround(value);
    std::string digits = std::to_string(std::llabs(whole));
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) digits.insert(digits.begin() + at, ',');
    return (whole < 0 ? "-" : "") + digits;
}

void PrintMeasurement(const Measurement& m) {
    std::printf("\n%s players (filled in %.0f s): database %s bytes\n", Grouped(m.players).c_str(), m.seconds,
                Grouped(static_cast<double>(m.database)).c_str());
    std::printf("average texts: %s\n", m.texts.c_str());
    std::printf("%-22s %12s %16s\n", "table", "rows", "bytes");
    for (const auto& [table, size] : m.tables)
        std::printf("%-22s %12s %16s\n", table.c_str(), Grouped(static_cast<double>(size.rows)).c_str(),
                    Grouped(static_cast<double>(size.bytes)).c_str());
}

// What each further player adds between the smallest and the largest crowd, and what that makes of a
// million and of three million accounts (a million daily players at three accounts each).
void PrintGrowth(const Measurement& small, const Measurement& large) {
    double more = large.players - small.players;
    std::printf("\nGrowth per player from %s to %s players:\n", Grouped(small.players).c_str(),
                Grouped(large.players).c_str());
    std::printf("%-22s %10s %14s %18s %18s\n", "table", "rows", "bytes", "1,000,000 (MB)", "3,000,000 (MB)");
    auto line = [&](const std::string& name, const std::string& rows, double bytes, double fixed) {
        std::printf("%-22s %10s %14.0f %18s %18s\n", name.c_str(), rows.c_str(), bytes,
                    Grouped((fixed + bytes * 1e6) / 1e6).c_str(),
                    Grouped((fixed + bytes * 3e6) / 1e6).c_str());
    };
    for (const auto& [table, size] : large.tables) {
        const TableSize& before = small.tables.count(table) ? small.tables.at(table) : TableSize{};
        double bytes = (size.bytes - before.bytes) / more;
        char rows[32];
        std::snprintf(rows, sizeof rows, "%.2f", (size.rows - before.rows) / more);
        line(table, rows, bytes, static_cast<double>(size.bytes) - bytes * large.players);
    }
    double bytes = (large.database - small.database) / more;
    line("(whole database)", "", bytes, static_cast<double>(large.database) - bytes * large.players);
}

std::vector<int> Counts(const std::string& list) {
    std::vector<int> counts;
    for (size_t at = 0; at < list.size();) {
        size_t end = list.find(',', at);
        if (end == std::string::npos) end = list.size();
        int count = std::atoi(list.substr(at, end - at).c_str());
        if (count <= 0) throw std::invalid_argument("player counts are whole numbers above 0: " + list);
        counts.push_back(count);
        at = end + 1;
    }
    std::sort(counts.begin(), counts.end());
    if (counts.size() < 2) throw std::invalid_argument("give two or more player counts, e.g. 2000,10000");
    return counts;
}

}  // namespace

int main(int argc, char** argv) {
    std::string players = "2000,10000";
    int threads = 8;
    for (int i = 1; i < argc; i += 2) {
        std::string flag = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (value && flag == "--players") {
            players = value;
        } else if (value && flag == "--threads") {
            threads = std::max(1, std::atoi(value));
        } else {
            std::fprintf(stderr, "usage: %s [--players 2000,10000] [--threads 8]\n", argv[0]);
            return 2;
        }
    }
    try {
        engine::Log::SetQuiet(true);
        std::vector<Measurement> measured;
        for (int count : Counts(players)) {
            measured.push_back(Measure(count, threads));
            PrintMeasurement(measured.back());
            std::fflush(stdout);  // a long run shows each count as it is measured
        }
        PrintGrowth(measured.front(), measured.back());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "database_size_bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
