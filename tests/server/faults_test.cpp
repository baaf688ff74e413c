// Faults of the parts two nodes stand on, injected into real processes: a private PostgreSQL and Redis,
// frozen (SIGSTOP), cut and killed, under two brakmoor-server nodes. Every call is answered within the
// request timeout and a second, with a code and message a player and an operator can act on; the health
// check names the part that is down; a match whose nodes are alive outlives a Redis outage.
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sched.h>
#include <sys/mount.h>

#include <libpq-fe.h>

#include <atomic>
#include <functional>
#include <future>
#include <map>
#include <optional>
#include <thread>

#include "engine/random.h"
#include "room_client.h"
#include "server_fixture.h"
#include "server_process.h"
#include "support/netlab.h"
#include "support/private_redis.h"
#include "support/test_folder.h"
#include "support/wall_clock_wait.h"

namespace servertest {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using test_support::PostgresCluster;
using test_support::PrivateRedis;

constexpr int kRequestTimeout = 4;
constexpr auto kAnswerBound = std::chrono::seconds(kRequestTimeout + 1);
const char* const kUnreachable = "The game server cannot reach its database right now";

struct Player {
    std::string token;
    std::string id;
};

struct Timed {
    Reply reply;
    Clock::duration took;
};

Timed TimedRpc(Client& client, const Player& player, const std::string& function, const engine::Json& payload) {
    auto start = Clock::now();
    Reply reply = client.Post("/v2/rpc/" + function, engine::Json(payload.dump()).dump(), Bearer(player.token));
    return {reply, Clock::now() - start};
}

Timed TimedSave(Client& client, const Player& player, int level) {
    std::string save =
        R"({"level":)" + std::to_string(level) + R"(,"points":0,"totalPoints":)" + std::to_string(level * 100) + "}";
    return TimedRpc(client, player, "save_progress", engine::Json{{"data", save}});
}

// `count` calls at once, each on a client of its own (as many players would make them) to `port`.
std::vector<Timed> AtOnce(int port, int count, const std::function<Timed(Client&, int)>& call) {
    std::vector<Timed> answers(static_cast<size_t>(count));
    std::vector<std::thread> callers;
    for (int i = 0; i < count; ++i)
        callers.emplace_back([&, i] {
            Client own(port);
            answers[static_cast<size_t>(i)] = call(own, i);
        });
    for (auto& caller : callers) caller.join();
    return answers;
}

// kill(2) with 0 or -1 would reach this test's own process group or every process: never that.
void SignalOne(pid_t pid, int signal) {
    if (pid > 0) kill(pid, signal);
}

// The processes of a PostgreSQL server: the main one and its children (one per connection, and its
// own workers), so that a freeze stops the connections already open too.
std::vector<pid_t> ServerProcesses(pid_t main) {
    if (main <= 0) return {};
    std::vector<pid_t> pids = {main};
    DIR* proc = opendir("/proc");
    while (dirent* entry = proc ? readdir(proc) : nullptr) {
        pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
        std::string stat = pid > 0 ? FileText(fs::path("/proc") / entry->d_name / "stat") : "";
        // "pid (name) state ppid ...": the name may hold spaces, so read after its closing bracket.
        size_t close = stat.rfind(')');
        int parent = 0;
        char state = 0;
        if (pid > 0 && close != std::string::npos &&
            std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &parent) == 2 && parent == main)
            pids.push_back(pid);
    }
    if (proc) closedir(proc);
    return pids;
}

// A session of the test's own on a database, beside the nodes': it takes the row locks a rival
// transaction would, and looks at what the nodes' sessions do.
class OwnSession {
  public:
    explicit OwnSession(const std::string& url) : conn_(PQconnectdb(url.c_str())) {}
    ~OwnSession() { PQfinish(conn_); }
    OwnSession(const OwnSession&) = delete;
    OwnSession& operator=(const OwnSession&) = delete;
    bool Ok() const { return PQstatus(conn_) == CONNECTION_OK; }
    // Runs `sql`, with $1 bound to `value` when it names one; the rows it returned, or -1 when it failed.
    int Rows(const std::string& sql, const std::optional<std::string>& value = std::nullopt) {
        const char* values[] = {value ? value->c_str() : nullptr};
        PGresult* result =
            PQexecParams(conn_, sql.c_str(), value ? 1 : 0, nullptr, values, nullptr, nullptr, 0);
        ExecStatusType status = PQresultStatus(result);
        int rows = status == PGRES_TUPLES_OK ? PQntuples(result) : status == PGRES_COMMAND_OK ? 0 : -1;
        PQclear(result);
        return rows;
    }
    // Whether this session can lock the player's save at once: no other session holds it.
    bool CanLockSave(const Player& player) {
        bool locked = Rows("BEGIN") == 0 && Rows("SET LOCAL lock_timeout = 100") == 0 &&
                      Rows(kLockSave, player.id) == 1;
        Rows("ROLLBACK");
        return locked;
    }
    static constexpr const char* kLockSave = "SELECT 1 FROM saves WHERE user_id = $1 FOR UPDATE";

  private:
    PGconn* conn_;
};

// The test's own cluster, so that freezing it stalls no other test.
class OwnDatabase {
  public:
    OwnDatabase() : OwnDatabase(PostgresCluster::Start()) {}
    explicit OwnDatabase(PostgresCluster cluster) : cluster_(std::move(cluster)), name_(cluster_.NewDatabase()) {}
    ~OwnDatabase() {
        Thaw();
        cluster_.Stop();
    }
    const PostgresCluster& Cluster() const { return cluster_; }
    std::string Url() const { return cluster_.Url(name_); }
    // The database's address over TCP at `host`, for a server that reaches it over a network.
    std::string UrlAt(const std::string& host) const {
        return "postgresql://postgres@" + host + ":" + std::to_string(cluster_.Port()) + "/" + name_;
    }
    void Freeze() {
        frozen_ = ServerProcesses(cluster_.ServerPid());
        ASSERT_FALSE(frozen_.empty()) << "no PostgreSQL process to freeze";
        for (pid_t pid : frozen_) SignalOne(pid, SIGSTOP);
    }
    void Thaw() {
        for (pid_t pid : frozen_) SignalOne(pid, SIGCONT);
        frozen_.clear();
    }
    // The tables the server makes from now on go to a tablespace at `location`.
    void KeepTablesIn(const fs::path& location) {
        cluster_.Query("postgres", "CREATE TABLESPACE " + name_ + "_own LOCATION '" + location.string() + "'");
        cluster_.Query("postgres", "ALTER DATABASE " + name_ + " SET default_tablespace = " + name_ + "_own");
    }
    // What a restart of the database does to the connections open to it.
    void CutConnections() {
        cluster_.Query("postgres", "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = '" +
                                       name_ + "' AND pid <> pg_backend_pid()");
    }

  private:
    PostgresCluster cluster_;
    std::string name_;
    std::vector<pid_t> frozen_;
};

// One node as its own process on the shared database and Redis.
class Node {
  public:
    Node(const std::string& name, const fs::path& folder, const std::string& database,
         const std::string& redis, int databaseTimeout = 2, int requestTimeout = kRequestTimeout)
        : process_({"--port",
                    "0",
                    "--threads",
                    "2",
                    "--data",
                    (folder / name).string(),
                    "--database",
                    database,
                    "--redis",
                    redis,
                    "--node",
                    name,
                    "--session-key",
                    "fault-session-key",
                    "--refresh-key",
                    "fault-refresh-key",
                    "--code-key",
                    "fault-code-key",
                    "--request-timeout",
                    std::to_string(requestTimeout),
                    "--database-timeout",
                    std::to_string(databaseTimeout)},
                   folder / (name + ".log"), folder / (name + ".err")),
          port_(process_.WaitListening()),
          client_(port_) {
        EXPECT_NE(port_, 0) << FileText(folder / (name + ".err"));
    }

    int Port() const { return port_; }

    Player NewPlayer() {
        static int devices = 0;
        std::string device = "fault-device-" + std::to_string(getpid()) + "-" + std::to_string(++devices);
        Reply session = client_.Post("/v2/account/authenticate/device?create=true", engine::Json{{"id", device}}.dump(),
                                     Basic("defaultkey"));
        Player player{session.Json().value("token", ""), ""};
        player.id = client_.Get("/v2/account", Bearer(player.token)).Json()["user"].value("id", "");
        EXPECT_FALSE(player.id.empty()) << session.body;
        return player;
    }

    Timed Call(const Player& player, const std::string& function, const engine::Json& payload = engine::Json::object()) {
        return TimedRpc(client_, player, function, payload);
    }
    Timed Save(const Player& player, int level) { return TimedSave(client_, player, level); }
    Timed Health() {
        auto start = Clock::now();
        Reply reply = client_.Get("/healthcheck", "");
        return {reply, Clock::now() - start};
    }

    std::unique_ptr<WsClient> Connect(const Player& player) {
        auto socket = std::make_unique<WsClient>();
        EXPECT_TRUE(socket->Connect(port_, "/ws?lang=en&status=false&format=json&token=" + player.token));
        return socket;
    }

  private:
    ServerProcess process_;
    int port_;
    Client client_;
};

std::string Millis(Clock::duration d) {
    return std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(d).count()) + " ms";
}

// The slowest answer of each kind, for the run's report (--gtest_output=xml).
class Slowest {
  public:
    void Note(const std::string& what, Clock::duration took) {
        Clock::duration& slowest = slowest_[what];
        slowest = std::max(slowest, took);
        ::testing::Test::RecordProperty(what, Millis(slowest));
    }

  private:
    std::map<std::string, Clock::duration> slowest_;
};

class FaultsTest : public ::testing::Test {
  protected:
    test_support::TestFolder folder;
    Slowest slowest;
    OwnDatabase database;
    std::unique_ptr<Node> a, b;

    void SetUp() override {
        fs::create_directories(folder.Path());
        a = std::make_unique<Node>("a", folder, database.Url(), PrivateRedis::Get().Url());
        b = std::make_unique<Node>("b", folder, database.Url(), PrivateRedis::Get().Url());
    }
    void TearDown() override {
        // Whatever the test left frozen or down goes back before the nodes stop.
        database.Thaw();
        SignalOne(PrivateRedis::Get().Pid(), SIGCONT);
    }

    // Waits (for up to half a minute) until both nodes say every part is up.
    bool BothHealthy() {
        return test_support::WaitFor([&] { return a->Health().reply.status == 200 && b->Health().reply.status == 200; },
                                     [] { std::this_thread::sleep_for(std::chrono::milliseconds(100)); }, 30);
    }
};

// A frozen database answers nothing and closes nothing: only a deadline of the server's own ends the wait.
// More calls come at once than a node has threads for its database work, so some wait in its queue.
TEST_F(FaultsTest, AFrozenDatabaseIsAnsweredInTimeAndTheHealthCheckSaysSo) {
    constexpr int kCallsAtOnce = 100;
    Player first = a->NewPlayer(), second = b->NewPlayer();
    ASSERT_EQ(a->Save(first, 2).reply.status, 200);
    database.Freeze();
    for (Node* node : {a.get(), b.get()}) {
        const Player& own = node == a.get() ? first : second;
        for (const Timed& call : AtOnce(node->Port(), kCallsAtOnce, [&](Client& client, int i) {
                 return i % 2 ? TimedSave(client, own, 3) : TimedRpc(client, own, "season_info", engine::Json::object());
             })) {
            EXPECT_EQ(call.reply.status, 503) << call.reply.body;
            EXPECT_EQ(call.reply.Json().value("code", 0), 14);
            EXPECT_EQ(call.reply.Message(), kUnreachable);
            EXPECT_LT(call.took, kAnswerBound) << "answered after " << Millis(call.took);
            slowest.Note("frozen_database_call_ms", call.took);
        }
        Timed health = node->Health();
        EXPECT_EQ(health.reply.status, 503);
        EXPECT_EQ(health.reply.Json().value("database", ""), "down") << health.reply.body;
        EXPECT_LT(health.took, kAnswerBound) << "answered after " << Millis(health.took);
        slowest.Note("frozen_database_health_ms", health.took);
    }
    database.Thaw();
    EXPECT_TRUE(BothHealthy());
    EXPECT_EQ(b->Save(second, 4).reply.status, 200);
}

// A restart of the database leaves every pooled connection dead; the calls after it still succeed.
TEST_F(FaultsTest, ConnectionsCutByADatabaseRestartAreReplacedWithoutFailingACall) {
    constexpr int kPlayers = 8;
    std::vector<std::pair<Node*, Player>> players;
    for (int i = 0; i < kPlayers; ++i) {
        Node* node = i % 2 ? b.get() : a.get();
        players.emplace_back(node, node->NewPlayer());
    }
    // Rounds of calls at once, so that many of each node's pooled connections are in use when cut.
    auto round = [&](int level) {
        std::vector<Timed> answers;
        for (Node* node : {a.get(), b.get()})
            for (const Timed& answer : AtOnce(node->Port(), kPlayers / 2, [&](Client& client, int i) {
                     return TimedSave(client, players[static_cast<size_t>(2 * i + (node == b.get()))].second, level);
                 }))
                answers.push_back(answer);
        return answers;
    };
    for (int level = 2; level < 5; ++level) round(level);
    database.CutConnections();
    for (int level = 5; level < 8; ++level)
        for (const Timed& answer : round(level)) {
            EXPECT_EQ(answer.reply.status, 200) << answer.reply.body;
            slowest.Note("after_restart_call_ms", answer.took);
        }
}

// A rival transaction that holds a player's save: the node's save waits for it no longer than its
// deadline allows and answers the busy code, and the node goes on serving the others meanwhile.
TEST_F(FaultsTest, ASaveOnARowAnotherSessionHoldsIsAnsweredBusyInTime) {
    Player player = a->NewPlayer(), other = a->NewPlayer();
    ASSERT_EQ(a->Save(player, 2).reply.status, 200);
    OwnSession rival(database.Url());
    ASSERT_TRUE(rival.Ok());
    ASSERT_EQ(rival.Rows("BEGIN"), 0);
    ASSERT_EQ(rival.Rows(OwnSession::kLockSave, player.id), 1);
    Timed waited = a->Save(player, 3);
    EXPECT_EQ(waited.reply.status, 503) << waited.reply.body;
    EXPECT_EQ(waited.reply.Json().value("code", 0), 14);
    EXPECT_EQ(waited.reply.Message(), kUnreachable);
    EXPECT_LT(waited.took, kAnswerBound) << "answered after " << Millis(waited.took);
    slowest.Note("locked_row_save_ms", waited.took);
    EXPECT_EQ(a->Save(other, 2).reply.status, 200);
    EXPECT_EQ(a->Health().reply.status, 200);
    ASSERT_EQ(rival.Rows("COMMIT"), 0);
    EXPECT_EQ(a->Save(player, 4).reply.status, 200);
}

class RedisFaultsTest : public FaultsTest, public ::testing::WithParamInterface<const char*> {
  protected:
    void Fault() {
        PrivateRedis& redis = PrivateRedis::Get();
        if (std::string(GetParam()) == "Frozen") {
            SignalOne(redis.Pid(), SIGSTOP);
            During();
            SignalOne(redis.Pid(), SIGCONT);
        } else {
            redis.Kill();
            During();
            ASSERT_TRUE(redis.Revive());
        }
    }
    // What the nodes answer while Redis is away, and how long they take: five seconds in all. Several
    // players at once, who must not wait for Redis one after the other.
    void During() {
        auto end = Clock::now() + std::chrono::seconds(5);
        std::vector<Player> players(6);
        for (Player& player : players) player = b->NewPlayer();
        for (const Timed& room : AtOnce(b->Port(), static_cast<int>(players.size()), [&](Client& client, int i) {
                 return TimedRpc(client, players[static_cast<size_t>(i)], "room_create", engine::Json::object());
             })) {
            EXPECT_EQ(room.reply.status, 503) << room.reply.body;
            EXPECT_EQ(room.reply.Json().value("code", 0), 14);
            EXPECT_EQ(room.reply.Message(),
                      "The game server cannot reach its other servers right now, please try again in a moment");
            EXPECT_LT(room.took, kAnswerBound) << "answered after " << Millis(room.took);
            slowest.Note("redis_down_room_create_ms", room.took);
        }
        EXPECT_TRUE(test_support::WaitFor([&] { return b->Health().reply.Json().value("redis", "") == "down"; },
                                          [] { std::this_thread::sleep_for(std::chrono::milliseconds(100)); }, 5));
        std::this_thread::sleep_until(end);
    }
};

TEST_P(RedisFaultsTest, AMatchAcrossNodesOutlivesIt) {
    Player host = a->NewPlayer(), guest = b->NewPlayer();
    engine::Json room = Payload(a->Call(host, "room_create").reply);
    std::string id = room["match_id"];
    auto hostSocket = a->Connect(host);
    Join(*hostSocket, id);
    ASSERT_EQ(Payload(b->Call(guest, "room_find", {{"code", room["code"]}}).reply)["match_id"], id);
    auto guestSocket = b->Connect(guest);
    ASSERT_EQ(Join(*guestSocket, id, "9")["cid"], "9");
    LobbyWith(*hostSocket, 2);
    LobbyWith(*guestSocket, 2);
    Send(*hostSocket, id, records::OpStart, "{}");
    for (WsClient* socket : {hostSocket.get(), guestSocket.get()}) {
        std::optional<Incoming> in;
        do in = Next(*socket);
        while (in && in->op != records::OpStart);
        ASSERT_TRUE(in) << "the battle did not start";
    }

    Fault();
    ASSERT_TRUE(BothHealthy());
    // Messages sent while Redis was away are lost; the relay carries the next ones both ways, and
    // nobody was told the room closed.
    auto relayed = [&](WsClient& from, WsClient& to, int op) {
        for (int attempt = 0; attempt < 10; ++attempt) {
            Send(from, id, op, R"({"t":1})");
            for (auto in = Next(to, std::chrono::milliseconds(500)); in; in = Next(to, std::chrono::milliseconds(500))) {
                EXPECT_NE(in->op, records::OpClosed) << in->data.dump();
                if (in->op == op) return true;
            }
        }
        return false;
    };
    EXPECT_TRUE(relayed(*guestSocket, *hostSocket, records::OpCmd));
    EXPECT_TRUE(relayed(*hostSocket, *guestSocket, records::OpState));
    // And a new room right after, on the connection that sat through the fault.
    Timed again = b->Call(b->NewPlayer(), "room_create");
    EXPECT_EQ(again.reply.status, 200) << again.reply.body;
    // The room is still found by its code from the other node, also when Redis forgot it (restarted
    // empty): its owner wrote its code back.
    Player late = b->NewPlayer();
    EXPECT_TRUE(test_support::WaitFor(
        [&] { return Payload(b->Call(late, "room_find", {{"code", room["code"]}}).reply).value("match_id", "") == id; },
        [] { std::this_thread::sleep_for(std::chrono::milliseconds(100)); }, 5));
}

// PostgreSQL and Redis behind a link of their own (tools/netlab.sh): they listen in the lab's server
// namespace, at its address; the node and this test's thread are behind link 1, where the test talks to
// the node on that namespace's loopback. A cut drops everything both ways, so the node's connections
// neither answer nor close: only the node's own deadlines end its waits.
class LinkFaults : public ::testing::Test {
  protected:
    static constexpr const char* kBackends = "10.99.0.1";
    const std::string lab = "bmf" + std::to_string(getpid());
    test_support::TestFolder folder;
    Slowest slowest;
    int home = -1;  // this thread's own network namespace, to go back to
    bool labUp = false;
    std::optional<OwnDatabase> database;
    std::unique_ptr<PrivateRedis> redis;

    // The script's sockets go in a folder of a short name: a socket's path holds at most 107 bytes.
    const fs::path run = fs::temp_directory_path() / lab;

    std::string Netlab(const std::string& args) { return test_support::NetlabCommand(lab, run, args); }
    void Link(const std::string& args) { ASSERT_EQ(test_support::Shell(Netlab(args) + " >/dev/null"), 0) << args; }

    void SetUp() override {
        if (std::string why = test_support::NoPrivateNetwork(lab + "probe"); !why.empty())
            GTEST_SKIP() << "no private network: " << why;
        fs::create_directories(folder.Path());
        test_support::SweepAbandonedLabs("bmf", fs::temp_directory_path());
        ASSERT_EQ(test_support::Shell(Netlab("up 1") + " >/dev/null"), 0);
        labUp = true;
        home = open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC);
        ASSERT_TRUE(test_support::EnterNetworkNamespace(lab + "srv"));
        try {
            database.emplace(PostgresCluster::Start(std::string(PostgresCluster::kTestSettings) +
                                                    " -c listen_addresses=" + kBackends));
            database->Cluster().Trust("10.99.0.0/24");
            redis = std::make_unique<PrivateRedis>(kBackends);
        } catch (const std::exception& e) {
            FAIL() << e.what();
        }
        ASSERT_TRUE(test_support::EnterNetworkNamespace(lab + "c1"));
    }
    void TearDown() override {
        redis.reset();
        database.reset();
        if (home >= 0) {
            setns(home, CLONE_NEWNET);
            close(home);
        }
        if (labUp) test_support::Shell(Netlab("down") + " >/dev/null 2>&1");
    }
};

TEST_F(LinkFaults, ACutLinkIsAnsweredInTimeNamedByTheHealthCheckAndHealsByItself) {
    Node node("a", folder, database->UrlAt(kBackends), redis->Url());
    Player player = node.NewPlayer();
    ASSERT_EQ(node.Save(player, 2).reply.status, 200);
    ASSERT_EQ(node.Health().reply.status, 200);

    ASSERT_NO_FATAL_FAILURE(Link("cut 1 on"));
    // Several players' calls at once, which must not wait for the dead link one after the other.
    for (const Timed& call : AtOnce(node.Port(), 8, [&](Client& client, int i) {
             return i % 2 ? TimedSave(client, player, 3) : TimedRpc(client, player, "room_create", engine::Json::object());
         })) {
        EXPECT_EQ(call.reply.status, 503) << call.reply.body;
        EXPECT_EQ(call.reply.Json().value("code", 0), 14);
        EXPECT_EQ(call.reply.Message(), kUnreachable);
        EXPECT_LT(call.took, kAnswerBound) << "answered after " << Millis(call.took);
        slowest.Note("cut_link_call_ms", call.took);
    }
    const engine::Json bothDown = {{"database", "down"}, {"redis", "down"}};
    EXPECT_TRUE(test_support::WaitFor(
        [&] {
            Timed health = node.Health();
            EXPECT_LT(health.took, kAnswerBound) << "answered after " << Millis(health.took);
            slowest.Note("cut_link_health_ms", health.took);
            return health.reply.status == 503 && health.reply.Json() == bothDown;
        },
        [] { std::this_thread::sleep_for(std::chrono::milliseconds(100)); }, 10));

    ASSERT_NO_FATAL_FAILURE(Link("cut 1 off"));
    auto start = Clock::now();
    ASSERT_TRUE(test_support::WaitFor([&] { return node.Health().reply.status == 200; },
                                      [] { std::this_thread::sleep_for(std::chrono::milliseconds(100)); }, 30));
    slowest.Note("cut_link_recovery_ms", Clock::now() - start);
    // Nothing was lost, and none of the refused saves landed: the one from before the cut is stored.
    Timed loaded = node.Call(player, "load_progress");
    ASSERT_EQ(loaded.reply.status, 200) << loaded.reply.body;
    EXPECT_EQ(engine::Json::parse(Payload(loaded.reply).value("data", "{}")).value("level", 0), 2);
    EXPECT_EQ(node.Save(player, 4).reply.status, 200);
    EXPECT_EQ(node.Call(player, "room_create").reply.status, 200);
}

// The link is cut after a save's row-locking read reached PostgreSQL and before its UPDATE and COMMIT
// could: PostgreSQL's side of the session holds the row, and nothing from the node will ever end that
// transaction. A rival holds the row while the node's save waits for it, the link is cut, and the rival
// lets go: the node's session takes the row, answers into the cut link and waits. The database ends that
// session by itself, while the link is still down, so the player's saves are not refused for long after.
TEST_F(LinkFaults, ASaveCutBetweenItsLockAndItsCommitLetsTheRowGoByItself) {
    // A longer deadline than the other cases', so that the cut comes well within the node's wait.
    constexpr int kDatabaseWait = 5, kRequestWait = kDatabaseWait + 2;
    constexpr auto kBound = std::chrono::seconds(kRequestWait + 1);
    Node node("a", folder, database->UrlAt(kBackends), redis->Url(), kDatabaseWait, kRequestWait);
    Player player = node.NewPlayer();
    ASSERT_EQ(node.Save(player, 2).reply.status, 200);
    // Over the database's own socket, which the cut does not touch.
    OwnSession rival(database->Url()), watcher(database->Url());
    ASSERT_TRUE(rival.Ok() && watcher.Ok());
    ASSERT_EQ(rival.Rows("BEGIN"), 0);
    ASSERT_EQ(rival.Rows(OwnSession::kLockSave, player.id), 1);
    auto sessions = [&](const char* state) {
        return watcher.Rows(
            std::string("SELECT 1 FROM pg_stat_activity WHERE datname = current_database() AND ") + state);
    };
    auto poll = [] { std::this_thread::sleep_for(std::chrono::milliseconds(20)); };

    std::future<Timed> cut = std::async(std::launch::async, [&] { return node.Save(player, 3); });
    ASSERT_TRUE(test_support::WaitFor([&] { return sessions("wait_event_type = 'Lock'") > 0; }, poll, 10));
    ASSERT_NO_FATAL_FAILURE(Link("cut 1 on"));
    ASSERT_EQ(rival.Rows("COMMIT"), 0);
    // On a machine so slow that the node gave up its wait before the cut, its session let go of the
    // row itself and there is nothing left to see.
    if (!test_support::WaitFor([&] { return sessions("state = 'idle in transaction'") > 0; }, poll, 2)) {
        cut.wait();
        GTEST_SKIP() << "the node gave up its wait on the row before the link was cut";
    }
    Timed answer = cut.get();
    EXPECT_EQ(answer.reply.status, 503) << answer.reply.body;
    EXPECT_EQ(answer.reply.Json().value("code", 0), 14);
    EXPECT_LT(answer.took, kBound) << "answered after " << Millis(answer.took);

    auto start = Clock::now();
    EXPECT_TRUE(test_support::WaitFor([&] { return watcher.CanLockSave(player); },
                                      [] { std::this_thread::sleep_for(std::chrono::milliseconds(100)); },
                                      40))
        << "the cut session still holds the player's save";
    slowest.Note("cut_transaction_row_freed_ms", Clock::now() - start);

    ASSERT_NO_FATAL_FAILURE(Link("cut 1 off"));
    ASSERT_TRUE(test_support::WaitFor([&] { return node.Health().reply.status == 200; },
                                      [] { std::this_thread::sleep_for(std::chrono::milliseconds(100)); },
                                      30));
    Timed loaded = node.Call(player, "load_progress");
    ASSERT_EQ(loaded.reply.status, 200) << loaded.reply.body;
    EXPECT_EQ(engine::Json::parse(Payload(loaded.reply).value("data", "{}")).value("level", 0), 2);
    Timed saved = node.Save(player, 4);
    EXPECT_EQ(saved.reply.status, 200) << saved.reply.body;
    EXPECT_LT(saved.took, kBound) << "answered after " << Millis(saved.took);
}

constexpr int kCannotMount = 77;
constexpr const char* kSmallDisk = "size=2m";

// A mount namespace of this process's own: what it mounts from now on, no other process sees.
bool OwnMounts() {
    return unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

bool MountTmpfs(const fs::path& where, const std::string& options) {
    return mount("tmpfs", where.c_str(), "tmpfs", 0, options.c_str()) == 0;
}

// A cluster whose processes share a mount namespace with a small disk in it, at the cluster folder's
// "disk", which the server's user owns: nothing outside sees the disk, and it goes with the cluster. A
// child makes the namespace and starts the cluster in it. Exits the test with a skip when this machine
// cannot mount, with a failure when the cluster does not start.
void StartClusterOnSmallDisk(const fs::path& folder, std::optional<PostgresCluster>& cluster) {
    fs::path state = folder / "cluster", failure = folder / "cluster.err";
    pid_t child = fork();
    if (child == 0) {
        try {
            passwd* user = getpwnam("postgres");
            if (!user || !OwnMounts()) _exit(kCannotMount);
            PostgresCluster started = PostgresCluster::Start();
            started.WriteState(state);
            fs::path disk = started.Folder() / "disk";
            fs::create_directory(disk);
            if (!MountTmpfs(disk, std::string(kSmallDisk) + ",mode=0700,uid=" + std::to_string(user->pw_uid) +
                                          ",gid=" + std::to_string(user->pw_gid))) {
                started.Stop();
                _exit(kCannotMount);
            }
            _exit(0);
        } catch (const std::exception& e) {
            std::ofstream(failure) << e.what();
            _exit(1);
        }
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == kCannotMount) GTEST_SKIP() << "mounting a small disk needs root";
    ASSERT_EQ(WEXITSTATUS(status), 0) << FileText(failure);
    cluster = PostgresCluster::Attach(state);
}

// Letters no compressor shortens (PostgreSQL compresses what it stores), for saves that fill a disk.
std::string Incompressible(size_t size, std::uint64_t seed) {
    static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    engine::SeededRandom random(seed);
    std::string text(size, ' ');
    for (char& letter : text) letter = kLetters[random.Range(0, 64)];
    return text;
}

// The server's storage on a disk of 2 MB of its own, filled by cloud saves until it is full: for SQLite
// its data folder (a tmpfs in a mount namespace of the server's process), for PostgreSQL the tablespace
// its tables are made in.
class DiskFaults : public ::testing::TestWithParam<Backend> {};

TEST_P(DiskFaults, AFullDiskIsAnsweredWithItsOwnCodeAndReadsGoOn) {
    test_support::TestFolder folder;
    fs::path data = folder / "data";
    fs::create_directories(data);
    std::vector<std::string> args = {"--port", "0", "--data", data.string(), "--save-limit", "300000",
                                     "--device-signups-per-address-hour", "1000"};
    std::function<void()> inChild;
    std::optional<PostgresCluster> cluster;
    std::optional<OwnDatabase> database;
    if (GetParam() == Backend::Sqlite) {
        inChild = [&] {
            if (!OwnMounts() || !MountTmpfs(data, kSmallDisk)) _exit(kCannotMount);
        };
    } else {
        ASSERT_NO_FATAL_FAILURE(StartClusterOnSmallDisk(folder, cluster));
        if (IsSkipped()) return;
        database.emplace(*cluster);
        database->KeepTablesIn(cluster->Folder() / "disk");
        args.insert(args.end(), {"--database", database->Url(), "--session-key", "disk-session-key", "--refresh-key",
                                 "disk-refresh-key", "--code-key", "disk-code-key"});
    }
    ServerProcess server(args, folder / "log.txt", folder / "err.txt", -1, inChild);
    int port = server.WaitListening();
    if (server.Exited(0) == kCannotMount) GTEST_SKIP() << "mounting a small disk needs root";
    ASSERT_NE(port, 0) << FileText(folder / "err.txt");
    Client client(port);
    std::optional<Timed> full;
    Player reader;
    for (int i = 0; i < 40 && !full; ++i) {
        auto start = Clock::now();
        Reply session = client.Post("/v2/account/authenticate/device?create=true",
                                    engine::Json{{"id", "disk-device-" + std::to_string(i)}}.dump(), Basic("defaultkey"));
        if (session.status == 507) full = Timed{session, Clock::now() - start};
        if (full) break;
        ASSERT_EQ(session.status, 200) << session.body;
        Player player{session.Json().value("token", ""), ""};
        if (reader.token.empty()) reader = player;
        std::string filler = Incompressible(200000, static_cast<std::uint64_t>(i));
        Timed saved = TimedRpc(client, player, "save_progress",
                               engine::Json{{"data", R"({"level":1,"points":0,"totalPoints":0,"filler":")" + filler + R"("})"}});
        if (saved.reply.status != 200) full = saved;
    }
    ASSERT_TRUE(full) << "the disk never filled";
    EXPECT_EQ(full->reply.status, 507) << full->reply.body;
    EXPECT_EQ(full->reply.Json().value("code", 0), 8);
    EXPECT_EQ(full->reply.Message(), "The game server's storage is full right now");
    EXPECT_LT(full->took, kAnswerBound);
    RecordProperty("full_disk_save_ms", Millis(full->took));
    EXPECT_EQ(TimedRpc(client, reader, "load_progress", engine::Json::object()).reply.status, 200);
    EXPECT_NE(FileText(folder / "log.txt").find("storage full: "), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Storage, DiskFaults, ::testing::Values(Backend::Sqlite, Backend::Postgres), BackendName);

INSTANTIATE_TEST_SUITE_P(Redis, RedisFaultsTest, ::testing::Values("Frozen", "KilledAndRestarted"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
}  // namespace servertest
