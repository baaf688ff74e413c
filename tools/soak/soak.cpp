// soak: honest and hostile clients against a real brakmoor-server on loopback for a bounded time, with
// rounds of kill -9 and restart. Afterwards the database must pass its integrity check, every
// acknowledged trade must be there once, and every relic and point must still be somewhere: on a save,
// on the Market, in an inbox or in the Trader Bonus pool. Prints one summary line; exits 1 on any
// violation.
//
//   soak --server PATH [--seconds N] [--kills N] [--players N] [--data DIR]
#include <curl/curl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/json.h"

namespace {

namespace fs = std::filesystem;
using engine::Json;
using Clock = std::chrono::steady_clock;

// Starting holdings of each player. SetUpPlayers writes them into the saves and Check multiplies
// them by the number of players, so both must use the same values.
constexpr int kRelics = 12;
constexpr int kStartPoints = 100'000;
constexpr int kStartRelics = 50;

struct Options {
    std::string server;
    int seconds = 10;
    int kills = 3;
    int players = 6;
    fs::path data;
};

// Binds to port 0 so the kernel picks an unused port, reads the number back and closes the socket,
// leaving the port for the server to bind.
int FreePort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

// The server as a child process.
class ServerProcess {
  public:
    // Keeps a reference to options, not a copy, so the caller's object must outlive this one.
    ServerProcess(const Options& options, int port) : options_(options), port_(port) {}
    // The parent returns straight after the fork and does not learn whether the exec worked.
    // WaitHealthy finds that out by asking the server.
    void Start() {
        pid_ = ::fork();
        if (pid_ == 0) {
            std::string port = std::to_string(port_), data = options_.data.string(),
                        log = (options_.data / "server.log").string();
            ::execl(options_.server.c_str(), options_.server.c_str(), "--port", port.c_str(), "--data",
                    data.c_str(), "--log", log.c_str(), "--threads", "4", static_cast<char*>(nullptr));
            // Reached only when execl fails. _Exit leaves without running the exit handlers or
            // flushing the buffers inherited from the parent.
            std::_Exit(127);
        }
    }
    void Kill() { Signal(SIGKILL); }
    void Stop() { Signal(SIGTERM); }

  private:
    // Waits until the child is gone, so a following Start does not overlap with the old process on
    // the same port and data folder.
    void Signal(int signal) {
        // Without this check, a pid of -1 would send the signal to every process this user may
        // signal.
        if (pid_ <= 0) return;
        ::kill(pid_, signal);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    const Options& options_;
    int port_;
    pid_t pid_ = -1;
};

struct Reply {
    // Stays 0 when no complete answer came, for example because the server was killed during the
    // request.
    long status = 0;
    std::string body;
};

// One keep-alive HTTP client.
class Http {
  public:
    explicit Http(int port) : port_(port), curl_(curl_easy_init()) {}
    ~Http() { curl_easy_cleanup(curl_); }
    // Reuses one curl handle so the connection can stay open between calls. A handle must not be
    // used by two threads at once, which is why each client thread makes its own Http.
    Reply Post(const std::string& path, const std::string& body, const std::string& authorization) {
        Reply reply;
        std::string url = "http://127.0.0.1:" + std::to_string(port_) + path;
        curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
        headers = curl_slist_append(headers, ("Authorization: " + authorization).c_str());
        // Must return the full byte count, since curl treats any other number as a failed
        // transfer. The plus sign below turns the lambda into a plain function pointer, which the
        // variadic curl_easy_setopt needs.
        auto write = [](char* data, size_t size, size_t count, void* user) -> size_t {
            static_cast<std::string*>(user)->append(data, size * count);
            return size * count;
        };
        curl_easy_setopt(curl_, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl_, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, +write);
        curl_easy_setopt(curl_, CURLOPT_WRITEDATA, &reply.body);
        curl_easy_setopt(curl_, CURLOPT_TIMEOUT, 5L);
        // curl does not copy this text, so body has to stay alive until the transfer is over.
        curl_easy_setopt(curl_, CURLOPT_POSTFIELDS, body.c_str());
        curl_easy_setopt(curl_, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
        if (curl_easy_perform(curl_) == CURLE_OK) curl_easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, &reply.status);
        curl_slist_free_all(headers);
        return reply;
    }

  private:
    int port_;
    CURL* curl_;
};

struct Player {
    std::string device;
    std::string token;
};

// What the clients saw acknowledged, and what they tried.
struct Ledger {
    std::atomic<long> operations{0};
    std::atomic<long> acknowledged{0};
    std::atomic<long> buysTried{0};
    std::atomic<long> buysAcknowledged{0};
};

class Soak {
  public:
    explicit Soak(Options options) : options_(std::move(options)), port_(FreePort()), server_(options_, port_) {}

    // Starts the server, creates the players, lets the clients run through the kills, then stops
    // everything and checks the database. Players are set up before the first thread starts, and
    // players_ is only read after that, so it needs no lock.
    int Run() {
        server_.Start();
        if (!WaitHealthy()) return Report(1, "the server did not start");
        SetUpPlayers();
        auto end = Clock::now() + std::chrono::seconds(options_.seconds);
        std::atomic<bool> done{false};
        std::vector<std::thread> clients;
        for (size_t i = 0; i < players_.size(); ++i)
            clients.emplace_back([this, i, &done] { Honest(i, done); });
        clients.emplace_back([this, &done] { Hostile(done); });
        // Whole seconds, rounded down. With 10 seconds and 3 kills the slice is 2 s, and counting
        // back from the end puts the kills at 4, 6 and 8 s.
        auto slice = std::chrono::seconds(options_.seconds) / (options_.kills + 1);
        for (int k = 0; k < options_.kills; ++k) {
            std::this_thread::sleep_until(end - slice * (options_.kills - k));
            server_.Kill();
            ++kills_;
            // Same port and data folder as before, so the clients carry on without being told, and
            // the new process has to work with what the killed one left on disk.
            server_.Start();
            WaitHealthy();
        }
        std::this_thread::sleep_until(end);
        // The order matters: the clients finish their last calls while the server still runs, then
        // the server stops, and only then does Check read totals that no longer change.
        done = true;
        for (auto& client : clients) client.join();
        server_.Stop();
        Check();
        return Report(violations_ > 0 ? 1 : 0, "");
    }

  private:
    // Tries up to 100 times with 50 ms pauses, each request limited to 1 s. Any HTTP answer counts
    // as up, since the status code is not looked at.
    bool WaitHealthy() {
        Http http(port_);
        for (int i = 0; i < 100; ++i) {
            CURL* curl = curl_easy_init();
            std::string url = "http://127.0.0.1:" + std::to_string(port_) + "/healthcheck";
            curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
            curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
            curl_easy_setopt(curl, CURLOPT_TIMEOUT, 1L);
            bool up = curl_easy_perform(curl) == CURLE_OK;
            curl_easy_cleanup(curl);
            if (up) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    // Up to 50 attempts 100 ms apart, so that a sign-in can outlast a restart. Returns an empty
    // token when all of them fail or the answer holds none.
    std::string SignIn(Http& http, const std::string& device) {
        for (int attempt = 0; attempt < 50; ++attempt) {
            Reply reply = http.Post("/v2/account/authenticate/device?create=true", Json{{"id", device}}.dump(),
                                    "Basic ZGVmYXVsdGtleTo=");
            if (reply.status == 200) return engine::ParseObject(reply.body).value_or(Json::object()).value("token", "");
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return "";
    }

    // A 401 renews the token in player but does not repeat the call: the caller gets the 401 back,
    // and the next call uses the new token.
    Reply Rpc(Http& http, Player& player, const std::string& id, const Json& payload) {
        ++ledger_.operations;
        // The payload is encoded twice, as a JSON string that itself contains JSON: {"qty":1} is
        // sent as "{\"qty\":1}". ParsePayload undoes the same wrapping in replies.
        Reply reply = http.Post("/v2/rpc/" + id, Json(payload.dump()).dump(), "Bearer " + player.token);
        if (reply.status == 401) player.token = SignIn(http, player.device);
        if (reply.status == 200) ++ledger_.acknowledged;
        return reply;
    }

    void SetUpPlayers() {
        Http http(port_);
        Json relics = Json::array();
        for (int i = 0; i < kRelics; ++i) relics.push_back(kStartRelics);
        for (int i = 0; i < options_.players; ++i) {
            // Check finds these players by the soak-device- prefix, so the two must change
            // together.
            Player p{"soak-device-" + std::to_string(i) + "-" + std::to_string(::getpid()), ""};
            p.token = SignIn(http, p.device);
            Rpc(http, p, "register_profile", {{"name", "Soak" + std::to_string(i)}});
            Json save{{"level", 3}, {"points", kStartPoints}, {"totalPoints", kStartPoints}, {"relics", relics}};
            Rpc(http, p, "save_progress", {{"data", save.dump()}});
            players_.push_back(p);
        }
    }

    // Lists, buys, takes back and claims, as the game does. The first player only lists and takes back,
    // so its stored save never holds more than it started with: the save from before its trades, which
    // the hostile client keeps uploading for it, must always be refused or change nothing.
    void Honest(size_t index, std::atomic<bool>& done) {
        Http http(port_);
        // A copy, so a token renewed by Rpc stays within this thread.
        Player player = players_[index];
        // A fixed seed for each player, 1, 7920, 15839 and so on, so the draws repeat from run to
        // run although the server's answers may differ.
        std::mt19937 random(static_cast<unsigned>(index * 7919 + 1));
        while (!done) {
            // The first player draws 0 to 6 and so never reaches inbox_claim. The others list in
            // about 3 of 10 rounds, browse in 4 and claim in 3.
            int choice = static_cast<int>(random() % (index == 0 ? 7 : 10));
            std::string relic = "relic_" + std::to_string(random() % kRelics);
            if (choice < 3) {
                Rpc(http, player, "market_list", {{"asset", relic}, {"price", 1 + random() % 50}, {"qty", 1 + random() % 3}});
            } else if (choice < 7) {
                Reply browse = Rpc(http, player, "market_browse", Json::object());
                Json listings = ParsePayload(browse).value("listings", Json::array());
                // Also the case after a failed call, as ParsePayload then gives an empty object.
                // Going on would take a remainder by zero below.
                if (listings.empty()) continue;
                const Json& pick = listings[random() % listings.size()];
                bool mine = pick.value("mine", false);
                if (mine) {
                    Rpc(http, player, "market_cancel", {{"id", pick.value("id", "")}});
                } else if (index != 0) {
                    // Counted before the call, because a kill can strike after the sale is stored
                    // but before the reply arrives. Such a buy is tried but not acknowledged.
                    ++ledger_.buysTried;
                    if (Rpc(http, player, "market_buy", {{"id", pick.value("id", "")}, {"qty", 1}}).status == 200)
                        ++ledger_.buysAcknowledged;
                }
            } else {
                Rpc(http, player, "inbox_claim", Json::object());
            }
        }
    }

    // Deep nesting, absurd quantities, stale uploads that would undo trades, and garbage.
    void Hostile(std::atomic<bool>& done) {
        Http http(port_);
        // This device id does not match the prefix Check looks for, so relics or points that ended
        // up on this save would be missing from the totals.
        Player mallory{"soak-mallory-" + std::to_string(::getpid()), ""};
        mallory.token = SignIn(http, mallory.device);
        // The same account as the first honest client, used at the same time from a second
        // connection with its own copy of the token.
        Player victim = players_[0];
        // Arrays nested 20,000 deep, sent as text inside an otherwise valid payload.
        std::string deep = std::string(20'000, '[') + std::string(20'000, ']');
        Json stale{{"level", 3}, {"points", kStartPoints}, {"totalPoints", kStartPoints}, {"relics", Json::array()}};
        for (int i = 0; i < kRelics; ++i) stale["relics"].push_back(kStartRelics);
        int round = 0;
        while (!done) {
            switch (round++ % 6) {
                case 0:
                    Rpc(http, mallory, "submit_run", {{"name", "M"}, {"holdings", deep}});
                    break;
                case 1:
                    // The quantity is 2^32 + 1, which would turn into 1 if it were cut to 32 bits.
                    // The price is not a whole number.
                    Rpc(http, mallory, "market_list", {{"asset", "relic_1"}, {"price", 1.9}, {"qty", 4294967297LL}});
                    break;
                case 2:  // the first player's own device, uploading the save from before its trades
                    Rpc(http, victim, "save_progress", {{"data", stale.dump()}});
                    break;
                case 3:
                    Rpc(http, mallory, "room_create", Json::object());
                    break;
                case 4:
                    // Goes past Rpc, which could only send well-formed JSON, so this request is
                    // not counted in the ledger.
                    http.Post("/v2/rpc/market_buy", "{\"no", "Bearer " + mallory.token);
                    break;
                default:
                    // Not added to buysTried, as the id is not meant to match a listing. The
                    // quantity still fits a signed 32-bit integer.
                    Rpc(http, mallory, "market_buy", {{"id", "nothing"}, {"qty", 2'000'000'000}});
            }
        }
    }

    // A body or payload that does not parse gives an empty object, so callers can read defaults
    // without checking the status first.
    static Json ParsePayload(const Reply& reply) {
        Json body = engine::ParseObject(reply.body).value_or(Json::object());
        return engine::ParseObject(body.value("payload", "{}")).value_or(Json::object());
    }

    // Every relic and point is on a save, on the Market, in an inbox or in the pool; trades counted once.
    void Check() {
        sqlite3* db = nullptr;
        if (sqlite3_open((options_.data / "brakmoor.db").c_str(), &db) != SQLITE_OK) return Violation("no database");
        // Returns all rows as text, with NULL as an empty string. A query that cannot be prepared
        // gives no rows, so its share is missing from the totals.
        auto rows = [&](const char* sql) {
            std::vector<std::vector<std::string>> out;
            sqlite3_stmt* q = nullptr;
            if (sqlite3_prepare_v2(db, sql, -1, &q, nullptr) != SQLITE_OK) return out;
            while (sqlite3_step(q) == SQLITE_ROW) {
                std::vector<std::string> row;
                for (int c = 0; c < sqlite3_column_count(q); ++c) {
                    const unsigned char* text = sqlite3_column_text(q, c);
                    // SQLite's text pointer is only valid until the next step, so the value is
                    // copied here.
                    row.emplace_back(text ? reinterpret_cast<const char*>(text) : "");
                }
                out.push_back(row);
            }
            sqlite3_finalize(q);
            return out;
        };
        // SQLite answers with a single row "ok" when it finds nothing wrong, and with descriptions
        // of the problems otherwise.
        auto integrity = rows("PRAGMA integrity_check");
        if (integrity.empty() || integrity[0][0] != "ok") Violation("integrity check failed");

        std::vector<long long> relics(kRelics, 0);
        long long points = 0;
        // The join limits this to the players made by SetUpPlayers. A save that does not parse
        // adds nothing and so shows up as a shortfall.
        for (const auto& row : rows("SELECT s.data FROM saves s JOIN devices d ON d.user_id = s.user_id "
                                    "WHERE d.id LIKE 'soak-device-%'")) {
            Json save = engine::ParseObject(row[0]).value_or(Json::object());
            points += save.value("points", 0LL);
            Json held = save.value("relics", Json::array());
            for (int i = 0; i < kRelics && i < static_cast<int>(held.size()); ++i) relics[i] += held[i].get<long long>();
        }
        // The number after the prefix is the index: relic_7 gives substr(6) = "7" and adds to
        // relics[7].
        for (const auto& row : rows("SELECT asset, SUM(qty) FROM listings GROUP BY asset"))
            if (row[0].rfind("relic_", 0) == 0) relics[std::stoi(row[0].substr(6))] += std::stoll(row[1]);
        // Claimed rows are left out, as their contents would otherwise be counted a second time on
        // the save. Points are added for every asset, so they sit outside the relic test.
        for (const auto& row : rows("SELECT asset, SUM(qty), SUM(points) FROM inbox WHERE claimed = 0 GROUP BY asset")) {
            if (row[0].rfind("relic_", 0) == 0) relics[std::stoi(row[0].substr(6))] += std::stoll(row[1]);
            points += std::stoll(row[2]);
        }
        for (const auto& row : rows("SELECT value FROM social_meta WHERE key = 'market_period'"))
            points += engine::ParseObject(row[0]).value_or(Json::object()).value("pool", 0LL);
        // With 6 players there must be exactly 300 of each relic and 600,000 points. A surplus is
        // as much a violation as a loss, since it means something was duplicated.
        for (int i = 0; i < kRelics; ++i)
            if (relics[i] != static_cast<long long>(kStartRelics) * options_.players)
                Violation("relic_" + std::to_string(i) + ": " + std::to_string(relics[i]) + " instead of " +
                          std::to_string(kStartRelics * options_.players));
        if (points != static_cast<long long>(kStartPoints) * options_.players)
            Violation("points: " + std::to_string(points) + " instead of " + std::to_string(kStartPoints * options_.players));
        // Honest buys ask for one piece each, so the summed quantity equals the number of sales.
        // With 40 acknowledged and 42 tried, 40 to 42 pass, 39 means an acknowledged trade was
        // lost and 43 that one was counted twice.
        long long sales = 0;
        for (const auto& row : rows("SELECT COALESCE(SUM(qty), 0) FROM sales")) sales = std::stoll(row[0]);
        if (sales < ledger_.buysAcknowledged || sales > ledger_.buysTried)
            Violation("sales: " + std::to_string(sales) + " for " + std::to_string(ledger_.buysAcknowledged) +
                      " acknowledged and " + std::to_string(ledger_.buysTried) + " tried buys");
        sqlite3_close(db);
    }

    // Only records and prints, so Check goes on and one run can show several violations. Run turns
    // the count into the exit status.
    void Violation(const std::string& what) {
        ++violations_;
        std::fprintf(stderr, "soak: violation: %s\n", what.c_str());
    }

    // Hands status back so Run can return it directly. Details go to stderr and the summary to
    // stdout, also when the server never started.
    int Report(int status, const std::string& failure) {
        if (!failure.empty()) std::fprintf(stderr, "soak: %s\n", failure.c_str());
        std::printf("soak: %ld operations (%ld acknowledged, %ld buys), %d kills, %d violations\n",
                    ledger_.operations.load(), ledger_.acknowledged.load(), ledger_.buysAcknowledged.load(), kills_,
                    violations_);
        return status;
    }

    // Members are initialised in this order, and server_ takes a reference to options_ and the
    // value of port_, so both must stay above it.
    Options options_;
    int port_;
    ServerProcess server_;
    std::vector<Player> players_;
    Ledger ledger_;
    int kills_ = 0;
    int violations_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    Options options;
    // Reads flags in pairs. An unknown flag is skipped with its value, and a last argument without
    // a partner is ignored.
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string flag = argv[i], value = argv[i + 1];
        if (flag == "--server") options.server = value;
        else if (flag == "--seconds") options.seconds = std::stoi(value);
        else if (flag == "--kills") options.kills = std::stoi(value);
        else if (flag == "--players") options.players = std::stoi(value);
        else if (flag == "--data") options.data = value;
    }
    if (options.server.empty()) {
        std::fprintf(stderr, "usage: soak --server PATH [--seconds N] [--kills N] [--players N] [--data DIR]\n");
        return 2;
    }
    bool ownData = options.data.empty();
    if (ownData) options.data = fs::temp_directory_path() / ("brakmoor-soak-" + std::to_string(::getpid()));
    // Empties the folder even when it was given with --data, because the totals in Check only add
    // up on a database without earlier runs.
    fs::remove_all(options.data);
    // Done here, before any thread exists, as global setup is not thread-safe in every libcurl
    // build.
    curl_global_init(CURL_GLOBAL_DEFAULT);
    int status = Soak(options).Run();
    // After a failure the temporary folder stays, so the database and server.log can be examined.
    // A folder given with --data is kept either way.
    if (ownData && status == 0) fs::remove_all(options.data);
    return status;
}
