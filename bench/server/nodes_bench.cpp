// One node on SQLite, one node on PostgreSQL and two nodes sharing PostgreSQL, side by side: season_info
// calls, 4 KB save_progress calls and market_buy calls per second from 64 keep-alive clients spread over
// the nodes. Every part runs on cores of its own, so the figures compare nodes rather than a crowded
// host: each node is a brakmoor-server process with one network thread per core it has, the private
// PostgreSQL cluster has cores of its own, and the load comes from the rest. BRAKMOOR_BENCH_CORES names
// them as "node A/node B/database/load" (default "6-7/8-9/10-11/12-14"); on a machine without those
// cores nothing is pinned and the figures say so. The cluster keeps PostgreSQL's own durability (every
// commit flushed to disk before it is answered); BRAKMOOR_BENCH_SYNCHRONOUS_COMMIT=off lets commits
// reach the disk a moment later instead, as SQLite's synchronous=NORMAL does. On a machine whose
// other work shares those cores, run it as `chrt -r 1 server_nodes_bench` so that work waits for the
// nodes rather than the nodes for it; docs/scaling.md has the figures and how they were taken.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "engine/base64.h"
#include "engine/json.h"
#include "load_client.h"
#include "records/json_io.h"
#include "records/server_records.h"
#include "support/free_port.h"
#include "support/postgres/postgres_cluster.h"

namespace serverbench {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kClients = 64;
constexpr int kListings = kClients;
constexpr std::chrono::milliseconds kWarmUp(1000);

// Seconds each call is measured for: BRAKMOOR_BENCH_SECONDS, default 5 (longer for a profiler to watch).
std::chrono::milliseconds RunTime() {
    const char* text = std::getenv("BRAKMOOR_BENCH_SECONDS");
    return std::chrono::milliseconds(text && std::atoi(text) > 0 ? 1000 * std::atoi(text) : 5000);
}

// --- cores ---------------------------------------------------------------------------------------------

struct Cores {
    cpu_set_t set;
    int Count() const { return CPU_COUNT(&set); }
};

// "6-7" or "6,8,10-11".
Cores ParseCores(const std::string& text) {
    Cores cores;
    CPU_ZERO(&cores.set);
    std::stringstream parts(text);
    for (std::string part; std::getline(parts, part, ',');) {
        size_t dash = part.find('-');
        int first = std::atoi(part.c_str());
        int last = dash == std::string::npos ? first : std::atoi(part.c_str() + dash + 1);
        for (int c = first; c <= last && c < CPU_SETSIZE; ++c) CPU_SET(c, &cores.set);
    }
    return cores;
}

// Where each part runs: two nodes, the database and the load generator.
struct Placement {
    Cores nodes[2];
    Cores database;
    Cores load;
    bool pinned = false;
};

const Placement& Parts() {
    static const Placement placement = [] {
        const char* text = std::getenv("BRAKMOOR_BENCH_CORES");
        std::stringstream layout(text && *text ? text : "6-7/8-9/10-11/12-14");
        std::vector<Cores> parts;
        for (std::string part; std::getline(layout, part, '/');) parts.push_back(ParseCores(part));
        Placement p;
        cpu_set_t usable;
        CPU_ZERO(&usable);
        sched_getaffinity(0, sizeof usable, &usable);
        p.pinned = parts.size() == 4;
        for (Cores& part : parts) {
            cpu_set_t outside;
            CPU_XOR(&outside, &part.set, &usable);
            CPU_AND(&outside, &outside, &part.set);
            if (part.Count() == 0 || CPU_COUNT(&outside) > 0) p.pinned = false;
        }
        if (!p.pinned) {
            std::fprintf(stderr,
                         "BRAKMOOR_BENCH_CORES names cores this process may not use: nothing is pinned\n");
            parts.assign(4, Cores{usable});
        }
        p.nodes[0] = parts[0];
        p.nodes[1] = parts[1];
        p.database = parts[2];
        p.load = parts[3];
        return p;
    }();
    return placement;
}

void RunOn(const Cores& cores) {
    sched_setaffinity(0, sizeof cores.set, &cores.set);
}

// --- processor time ------------------------------------------------------------------------------------

// utime + stime of a process and its threads, and its parent, from /proc/PID/stat.
struct ProcessTimes {
    pid_t parent = 0;
    double seconds = 0;
};

ProcessTimes TimesOf(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), {});
    size_t close = text.rfind(')');
    if (close == std::string::npos) return {};
    std::istringstream fields(text.substr(close + 2));
    std::string state;
    ProcessTimes times;
    fields >> state >> times.parent;
    std::string skip;
    for (int i = 0; i < 9; ++i) fields >> skip;
    long utime = 0, stime = 0;
    fields >> utime >> stime;
    times.seconds = static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
    return times;
}

// A process and its children: the PostgreSQL server and one process per connection.
double FamilyCpuSeconds(pid_t parent) {
    double seconds = TimesOf(parent).seconds;
    DIR* proc = opendir("/proc");
    while (dirent* entry = proc ? readdir(proc) : nullptr) {
        pid_t pid = std::atoi(entry->d_name);
        if (pid <= 0) continue;
        ProcessTimes times = TimesOf(pid);
        if (times.parent == parent) seconds += times.seconds;
    }
    if (proc) closedir(proc);
    return seconds;
}

double OwnCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// --- the database --------------------------------------------------------------------------------------

class Nodes;
// The deployment whose nodes are up; the benchmarks run deployment by deployment.
std::unique_ptr<Nodes>& CurrentNodes() {
    static std::unique_ptr<Nodes> current;
    return current;
}

// The bench's own cluster, started on the database's cores (its processes inherit them) with
// PostgreSQL's durable defaults, and stopped when the bench ends, after the last nodes.
const test_support::PostgresCluster& Cluster() {
    struct Owned {
        test_support::PostgresCluster cluster;
        ~Owned() {
            CurrentNodes().reset();
            cluster.Stop();
        }
    };
    static const Owned owned = [] {
        const char* sync = std::getenv("BRAKMOOR_BENCH_SYNCHRONOUS_COMMIT");
        std::string settings = sync && *sync ? std::string("-c synchronous_commit=") + sync : "";
        RunOn(Parts().database);
        Owned started{test_support::PostgresCluster::Start(settings)};
        RunOn(Parts().load);
        return started;
    }();
    return owned.cluster;
}

// --- the nodes -----------------------------------------------------------------------------------------


// One brakmoor-server on its own cores, configured by a file in its data folder.
class NodeProcess {
  public:
    NodeProcess(const fs::path& folder, const std::string& name, const Cores& cores,
                const std::string& database)
        : port_(test_support::FreeLoopbackPort()) {
        fs::create_directories(folder);
        fs::path config = folder / "node.conf";
        std::ofstream(config) << "port = " << port_ << "\nthreads = " << cores.Count()
                              << "\ndata = " << folder.string()
                              << "\nlog = " << (folder / "server.log").string() << "\nnode = " << name
                              << "\nsession_lifetime = 86400"
                              << "\nmarket_seller_listings = " << kListings
                              << "\nmarket_max_quantity = 1000000\nconnections_per_address = 1000000\n"
                              << "device_signups_per_address_hour = 1000000\nroom_finds_per_address_minute = 1000000\n"
                              << (database.empty() ? ""
                                                   : "database = " + database +
                                                         "\nsession_key = bench-session-key"
                                                         "\nrefresh_key = bench-refresh-key"
                                                         "\ncode_key = bench-code-key\n");
        pid_ = fork();
        if (pid_ == 0) {
            prctl(PR_SET_PDEATHSIG, SIGTERM);  // never outlive the bench
            RunOn(cores);
            std::string configText = config.string();
            std::vector<char*> argv = {const_cast<char*>("brakmoor-server"), const_cast<char*>("--config"),
                                       configText.data(), nullptr};
            execv(BRAKMOOR_SERVER_BINARY, argv.data());
            _exit(127);
        }
        for (int i = 0; i < 600 && !Ready(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (!Ready()) throw std::runtime_error("node " + name + " did not start: see " + folder.string());
    }
    ~NodeProcess() {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    NodeProcess(const NodeProcess&) = delete;
    NodeProcess& operator=(const NodeProcess&) = delete;
    int Port() const { return port_; }
    double CpuSeconds() const { return TimesOf(pid_).seconds; }

  private:
    bool Ready() const {
        std::string body;
        return PostOnce(port_, {"/healthcheck", "", ""}, body) > 0;
    }
    int port_;
    pid_t pid_;
};

struct Deployment {
    const char* name;
    bool postgres;
    int nodes;
};
const Deployment kDeployments[] = {
    {"sqlite_1_node", false, 1}, {"postgresql_1_node", true, 1}, {"postgresql_2_nodes", true, 2}};

std::string Basic() {
    return "Basic " + engine::Base64Encode("defaultkey:");
}

std::string Rpc(const std::string& payload) {
    return engine::Json(payload).dump();
}

// The nodes of one deployment with kClients signed-in players, each with a cloud save rich enough to
// buy for the whole run, and a seller whose listings they buy from.
class Nodes {
  public:
    explicit Nodes(const Deployment& deployment) {
        RunOn(Parts().load);
        folder_ = fs::temp_directory_path() /
                  ("brakmoor-nodes-bench-" + std::to_string(::getpid()) + "-" + deployment.name);
        fs::remove_all(folder_);
        std::string url;
        if (deployment.postgres) {
            cluster_ = &Cluster();
            database_ = cluster_->NewDatabase();
            url = cluster_->Url(database_);
        }
        for (int n = 0; n < deployment.nodes; ++n)
            nodes_.push_back(std::make_unique<NodeProcess>(folder_ / ("node-" + std::to_string(n)),
                                                           "bench-" + std::to_string(n), Parts().nodes[n],
                                                           url));
        for (auto& node : nodes_) ports_.push_back(node->Port());
        for (int c = 0; c < kClients; ++c)
            tokens_.push_back(SignIn("bench-player-" + std::to_string(1000 + c)));
        StockTheMarket();
    }
    ~Nodes() {
        nodes_.clear();
        if (cluster_) cluster_->DropDatabase(database_);
        fs::remove_all(folder_);
    }
    const std::vector<int>& Ports() const { return ports_; }
    const std::string& Token(int client) const { return tokens_[client]; }
    const std::string& Listing(int client) const { return listings_[client % listings_.size()]; }
    double NodeCpuSeconds(size_t node) const { return node < nodes_.size() ? nodes_[node]->CpuSeconds() : 0; }
    // The database server's processor time so far, its connections' processes included.
    double DatabaseCpuSeconds() const { return cluster_ ? FamilyCpuSeconds(cluster_->ServerPid()) : 0; }

  private:
    std::string SignIn(const std::string& device) {
        std::string body;
        PostOnce(ports_[0],
                 {"/v2/account/authenticate/device?create=true",
                  records::ToJsonText(records::AuthBody{device}), Basic()},
                 body);
        return records::FromJsonText<records::Session>(body).value_or(records::Session{}).token;
    }
    engine::Json Call(const std::string& token, const std::string& id, const engine::Json& payload) {
        std::string body;
        PostOnce(ports_[0], {"/v2/rpc/" + id, Rpc(payload.dump()), "Bearer " + token}, body);
        return engine::ParseObject(
                   engine::ParseObject(body).value_or(engine::Json::object()).value("payload", "{}"))
            .value_or(engine::Json::object());
    }
    void Save(const std::string& token, const engine::Json& save) {
        Call(token, "save_progress", {{"data", save.dump()}});
    }
    void StockTheMarket() {
        for (const std::string& token : tokens_)
            Save(token, {{"level", 1}, {"points", 2'000'000'000}, {"totalPoints", 0}});
        std::string seller = SignIn("bench-seller");
        Call(seller, "register_profile", {{"name", "Seller"}});
        engine::Json shards = engine::Json::array();
        for (int i = 0; i < 12; ++i) shards.push_back(i == 3 ? 1'000'000'000 : 0);
        Save(seller, {{"level", 1}, {"points", 0}, {"totalPoints", 0}, {"heroShards", shards}});
        for (int l = 0; l < kListings; ++l)
            Call(seller, "market_list", {{"asset", "shard_3"}, {"price", 1}, {"qty", 1'000'000}});
        engine::Json market = Call(seller, "market_browse", engine::Json::object());
        for (const engine::Json& listing : market["listings"]) listings_.push_back(listing.value("id", ""));
    }

    fs::path folder_;
    const test_support::PostgresCluster* cluster_ = nullptr;
    std::string database_;
    std::vector<std::unique_ptr<NodeProcess>> nodes_;
    std::vector<int> ports_;
    std::vector<std::string> tokens_;
    std::vector<std::string> listings_;
};

Nodes& NodesOf(int deployment) {
    static int started = -1;
    std::unique_ptr<Nodes>& current = CurrentNodes();
    if (started != deployment) {
        current.reset();
        current = std::make_unique<Nodes>(kDeployments[deployment]);
        started = deployment;
    }
    return *current;
}

// Processor time of every part over one measured run: cores busy on average, and microseconds of the
// nodes' and the database's processor time per call, which hold when neighbours take cores away.
class CpuMeter {
  public:
    explicit CpuMeter(const Nodes& nodes) : nodes_(nodes), start_(Clock::now()), before_(Sample()) {}
    void Report(benchmark::State& state, long calls) const {
        std::vector<double> after = Sample();
        double wall = std::chrono::duration<double>(Clock::now() - start_).count();
        const char* names[] = {"cpu_node_a", "cpu_node_b", "cpu_db", "cpu_load"};
        for (size_t i = 0; i < after.size(); ++i) state.counters[names[i]] = (after[i] - before_[i]) / wall;
        double perCall = 1e6 / static_cast<double>(std::max(1L, calls));
        state.counters["node_us_per_call"] = (after[0] - before_[0] + after[1] - before_[1]) * perCall;
        state.counters["db_us_per_call"] = (after[2] - before_[2]) * perCall;
    }

  private:
    std::vector<double> Sample() const {
        return {nodes_.NodeCpuSeconds(0), nodes_.NodeCpuSeconds(1), nodes_.DatabaseCpuSeconds(),
                OwnCpuSeconds()};
    }
    const Nodes& nodes_;
    Clock::time_point start_;
    std::vector<double> before_;
};

void Run(benchmark::State& state, const std::function<Request(Nodes&, int)>& next) {
    Nodes& nodes = NodesOf(static_cast<int>(state.range(0)));
    auto request = [&](int client, long) { return next(nodes, client); };
    int loadThreads = Parts().load.Count();
    for (auto _ : state) {
        // Every pooled connection prepares its statements and every client connects before the clock runs.
        RunLoad(nodes.Ports(), kClients, kWarmUp, loadThreads, request);
        CpuMeter cpu(nodes);
        LoadResult result = RunLoad(nodes.Ports(), kClients, RunTime(), loadThreads, request);
        cpu.Report(state, result.calls);
        state.counters["calls_per_s"] = result.calls / result.seconds;
        state.counters["p50_us"] = result.medianMicros;
        state.counters["p99_us"] = result.p99Micros;
        state.counters["failures"] = static_cast<double>(result.failures);
        if (result.failures > 0) state.SkipWithError("some calls failed");
    }
    state.SetLabel(std::string(kDeployments[state.range(0)].name) + (Parts().pinned ? "" : ", unpinned"));
}

void BM_SeasonInfo(benchmark::State& state) {
    const std::string body = Rpc("{}");
    Run(state, [&](Nodes& nodes, int client) {
        return Request{"/v2/rpc/season_info", body, "Bearer " + nodes.Token(client)};
    });
}

void BM_SaveProgress(benchmark::State& state) {
    // A 4 KB save: the record's fields plus a padding field that brings the text to 4096 bytes; its
    // points stay what the player holds, so every upload is accepted.
    std::string save = R"({"level":1,"points":2000000000,"totalPoints":0,"playerName":"Bench","pad":")";
    save += std::string(4096 - save.size() - 2, 'x') + "\"}";
    const std::string body = Rpc(records::ToJsonText(records::SaveEnvelope{save}));
    Run(state, [&](Nodes& nodes, int client) {
        return Request{"/v2/rpc/save_progress", body, "Bearer " + nodes.Token(client)};
    });
}

void BM_MarketBuy(benchmark::State& state) {
    // Each client buys one item at a time from a listing of its own.
    Run(state, [&](Nodes& nodes, int client) {
        return Request{"/v2/rpc/market_buy",
                       Rpc(engine::Json{{"id", nodes.Listing(client)}, {"qty", 1}}.dump()),
                       "Bearer " + nodes.Token(client)};
    });
}

// The argument is the deployment: 0 one SQLite node, 1 one PostgreSQL node, 2 two PostgreSQL nodes. Each
// deployment runs its three calls before the next one starts.
int Register() {
    struct Call {
        const char* name;
        void (*function)(benchmark::State&);
    };
    const Call calls[] = {{"BM_SeasonInfo", BM_SeasonInfo},
                          {"BM_SaveProgress", BM_SaveProgress},
                          {"BM_MarketBuy", BM_MarketBuy}};
    for (int deployment = 0; deployment < 3; ++deployment)
        for (const Call& call : calls)
            benchmark::RegisterBenchmark(call.name, call.function)
                ->Arg(deployment)
                ->Iterations(1)
                ->UseRealTime()
                ->Unit(benchmark::kMillisecond);
    return 0;
}
const int registered = Register();

}  // namespace
}  // namespace serverbench
