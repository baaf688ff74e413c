#include <utility>  // first: Boost 1.74's asio/awaitable.hpp uses std::exchange without including it

// Loopback load on the realtime relay, idle sockets and the Market, against brakmoor-server started as
// its own process (pinned to two cores) so its CPU time can be read on its own. Everything is bounded:
// a fixed number of sockets and rooms, each phase a fixed number of seconds (--seconds).
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>

#include "engine/base64.h"
#include "engine/command_line.h"
#include "engine/json.h"
#include "engine/text.h"
#include "load_client.h"
#include "server/net/redis_client.h"
#include "support/private_redis.h"

namespace serverbench {
namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;
using net::awaitable;
using net::use_awaitable;
using Clock = std::chrono::steady_clock;
using engine::Json;

const auto kStart = Clock::now();
long long MicrosNow() {
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - kStart).count();
}

struct Options {
    long long seconds = 10;
    long long rooms = 250;
    long long idle = 19900;
    long long serverThreads = 2;
    long long clientThreads = 4;
    bool noPin = false;       // let the system place the server's threads instead of pinning them to cores
    long long firstCore = 0;  // the first server core; the load runs on the cores after the servers'
    // Words the server's command starts with, to run it under a heap profiler (an `env LD_PRELOAD=...`
    // keeps the server's own process, so its CPU and RSS still read right).
    std::vector<std::string> serverPrefix;
    long long nodes = 1;  // several: nodes meeting in a private Redis, the players of each room split over them
    bool hostElsewhere = false;  // a room is opened by its last member, so its host may play on another node
    long long loadCores = 0;  // cores for the load, after the servers' (0: all the others)
    // The server and the load's threads at real-time priority, so that on a shared machine their cores
    // are their own: otherwise other processes take turns on them, and the figures show the wait.
    bool realtime = false;
};

// Real-time round-robin priority 1 for the calling thread: above every ordinary process, below the
// kernel's own. A message when the system refuses it.
void TakeRealtimePriority(const char* who) {
    sched_param priority{};
    priority.sched_priority = 1;
    if (sched_setscheduler(0, SCHED_RR, &priority) != 0)
        std::fprintf(stderr, "%s: no real-time priority (%s); its cores are shared\n", who, std::strerror(errno));
}

int FirstLoadCore(const Options& options) {
    return static_cast<int>(options.firstCore + options.serverThreads * options.nodes);
}

int LoadCores(const Options& options) {
    int rest = static_cast<int>(std::thread::hardware_concurrency() - options.firstCore -
                                options.serverThreads * options.nodes);
    return options.loadCores > 0 ? std::min<int>(rest, options.loadCores) : rest;
}

// --- the server process -------------------------------------------------------------------------------

double CpuSeconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), {});
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string skip;
    for (int i = 0; i < 11; ++i) fields >> skip;
    long utime = 0, stime = 0;
    fields >> utime >> stime;
    return static_cast<double>(utime + stime) / sysconf(_SC_CLK_TCK);
}

long RssKilobytes(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return 0;
}

long RssMegabytes(pid_t pid) {
    return RssKilobytes(pid) / 1024;
}

int FreePort() {
    net::io_context ioc;
    tcp::acceptor acceptor(ioc, tcp::endpoint(net::ip::make_address("127.0.0.1"), 0));
    return acceptor.local_endpoint().port();
}

// Node `index` (of options.nodes) runs on its own cores, firstCore + index * serverThreads onwards. Every
// load socket comes from 127.0.0.1, so the limit of connections per client address is lifted.
class ServerProcess {
  public:
    ServerProcess(const Options& options, const std::filesystem::path& data, int index = 0,
                  const std::string& redis = "")
        : port_(FreePort()) {
        std::string port = std::to_string(port_), threads = std::to_string(options.serverThreads);
        std::string node = "node" + std::to_string(index);
        std::filesystem::path folder = data / node;
        std::filesystem::create_directories(folder);
        pid_ = fork();
        if (pid_ == 0) {
            prctl(PR_SET_PDEATHSIG, SIGTERM);  // never outlive the benchmark
            cpu_set_t cores;
            CPU_ZERO(&cores);
            for (int c = 0; c < options.serverThreads; ++c)
                CPU_SET(options.firstCore + index * options.serverThreads + c, &cores);
            if (!options.noPin) sched_setaffinity(0, sizeof cores, &cores);
            if (options.realtime) TakeRealtimePriority("the server");
            std::string dataText = folder.string();
            std::vector<std::string> args = options.serverPrefix;
            args.insert(args.end(), {BRAKMOOR_SERVER_BINARY, "--port", port, "--threads", threads, "--data",
                                     dataText, "--log", dataText + "/server.log", "--session-lifetime",
                                     "86400", "--connections-per-address", "1000000",
                                     "--device-signups-per-address-hour", "1000000"});
            if (!redis.empty()) args.insert(args.end(), {"--redis", redis, "--node", node});
            std::vector<char*> argv;
            for (std::string& arg : args) argv.push_back(arg.data());
            argv.push_back(nullptr);
            execvp(argv[0], argv.data());
            _exit(127);
        }
        for (int i = 0; i < 100 && !Ready(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ~ServerProcess() {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    int Port() const { return port_; }
    pid_t Pid() const { return pid_; }

  private:
    bool Ready() {
        std::string body;
        return PostOnce(port_, {"/healthcheck", "", ""}, body) > 0;
    }
    int port_;
    pid_t pid_;
};

std::string Basic() {
    return "Basic " + engine::Base64Encode("defaultkey:");
}

std::string Authenticate(int port, const std::string& device) {
    std::string body;
    PostOnce(port, {"/v2/account/authenticate/device?create=true", Json{{"id", device}}.dump(), Basic()},
             body);
    return engine::ParseObject(body).value_or(Json::object()).value("token", "");
}

Json Rpc(int port, const std::string& token, const std::string& id, const Json& payload) {
    std::string body;
    int status = PostOnce(port, {"/v2/rpc/" + id, Json(payload.dump()).dump(), "Bearer " + token}, body);
    if (status != 200) std::fprintf(stderr, "%s answered %d: %s\n", id.c_str(), status, body.c_str());
    auto reply = engine::ParseObject(body).value_or(Json::object());
    return engine::ParseObject(reply.value("payload", "{}")).value_or(Json::object());
}

double Percentile(std::vector<long long>& values, double share) {
    if (values.empty()) return 0;
    size_t index = std::min(values.size() - 1, static_cast<size_t>(share * values.size()));
    std::nth_element(values.begin(), values.begin() + index, values.end());
    return static_cast<double>(values[index]);
}

// --- the relay -------------------------------------------------------------------------------------------

struct RelayStats {
    // Latencies in microseconds, send to delivery; each load thread keeps its own list, so recording
    // one takes no lock.
    std::mutex lock;
    struct Delivery {
        long long sentAt, micros;
    };
    std::vector<std::unique_ptr<std::vector<Delivery>>> perThread;
    std::vector<Delivery>& Latencies() {
        thread_local std::vector<Delivery>* mine = nullptr;
        thread_local RelayStats* owner = nullptr;
        if (owner != this) {
            std::lock_guard guard(lock);
            perThread.push_back(std::make_unique<std::vector<Delivery>>());
            mine = perThread.back().get();
            // Grown once now: a vector moved to a larger block mid-run stalls its thread on the copy
            // and on the process's memory map, and every latency behind it would show the stall.
            mine->reserve(expectedPerThread);
            owner = this;
        }
        return *mine;
    }
    // Every latency, or those of the messages sent in one second of the window.
    std::vector<long long> AllLatencies(int second = -1) {
        std::vector<long long> all;
        for (auto& list : perThread)
            for (const Delivery& d : *list)
                if (second < 0 || (d.sentAt - from) / 1'000'000 == second) all.push_back(d.micros);
        return all;
    }
    std::size_t expectedPerThread = 0;  // deliveries one load thread will record, about
    // Deliveries owed for what was sent in the measured window: three per snapshot, one per command.
    std::atomic<long> sent{0}, owed{0}, received{0}, failures{0}, joined{0};
    std::atomic<bool> stop{false};  // the players send no more and the probes end
    // The measured window, by send time; a message counts by when it was sent, so late ones are missing.
    std::atomic<long long> from{-1}, to{-1};
    bool InWindow(long long stamp) const { return from >= 0 && stamp >= from && (to < 0 || stamp < to); }
};

// A player's data message, built once: its payload starts with the send time in a fixed width, three
// bytes to a Base64 group, so stamping a message rewrites only the first Base64 characters of its data.
class StampedEnvelope {
  public:
    static constexpr size_t kStampBytes = 21;  // {"t": and 16 digits
    StampedEnvelope(const std::string& matchId, bool host) {
        size_t size = host ? 4096 : 100;
        std::string payload = Stamp(0) + ",\"pad\":\"";
        payload.append(size - payload.size() - 2, 'x');
        payload += "\"}";
        text_ = Json{{"match_data_send",
                      {{"match_id", matchId}, {"op_code", host ? "4" : "3"}, {"data", engine::Base64Encode(payload)}}}}
                    .dump();
        at_ = text_.find("\"data\":\"") + 8;
    }
    const std::string& At(long long micros) {
        std::string stamp = engine::Base64Encode(Stamp(micros));
        text_.replace(at_, stamp.size(), stamp);
        return text_;
    }

  private:
    static std::string Stamp(long long micros) {
        char text[32];
        std::snprintf(text, sizeof text, "{\"t\":%016lld", micros % 10'000'000'000'000'000);
        return std::string(text, kStampBytes);
    }
    std::string text_;
    size_t at_ = 0;
};

// The send time at the start of a relayed message's data, or -1 when it is not one of ours.
long long StampOf(std::string_view envelope) {
    size_t at = envelope.find("\"data\":\"");
    if (at == std::string::npos || envelope.size() < at + 8 + 28) return -1;
    auto head = engine::Base64Decode(envelope.substr(at + 8, 28));
    if (!head || head->rfind("{\"t\":", 0) != 0) return -1;
    return std::atoll(head->c_str() + 5);
}

using Socket = websocket::stream<beast::tcp_stream>;

awaitable<void> OpenSocket(Socket& ws, int port, const std::string& token) {
    co_await beast::get_lowest_layer(ws).async_connect(
        tcp::endpoint(net::ip::make_address("127.0.0.1"), port), use_awaitable);
    beast::get_lowest_layer(ws).socket().set_option(tcp::no_delay(true));
    beast::get_lowest_layer(ws).expires_never();
    co_await ws.async_handshake("127.0.0.1", "/ws?lang=en&status=false&format=json&token=" + token,
                                use_awaitable);
}

// The seats in a lobby envelope (op 1).
size_t SeatsOf(std::string_view envelope) {
    constexpr std::string_view kData = "\"data\":\"";
    size_t from = envelope.find(kData), to = from == std::string::npos ? from : envelope.find('"', from + kData.size());
    if (to == std::string::npos) return 0;
    auto json = engine::Base64Decode(envelope.substr(from + kData.size(), to - from - kData.size()));
    auto lobby = json ? engine::ParseObject(*json) : std::nullopt;
    return lobby && lobby->contains("seats") ? (*lobby)["seats"].size() : 0;
}

// Records every relayed op 3 and op 4 that arrives while measuring, and notes when a lobby first shows
// all four seats.
awaitable<void> Reader(std::shared_ptr<Socket> ws, RelayStats& stats, std::shared_ptr<std::atomic<bool>> full) {
    beast::flat_buffer buffer;
    for (;;) {
        beast::error_code ec;
        co_await ws->async_read(buffer, net::redirect_error(use_awaitable, ec));
        if (ec) co_return;
        auto data = buffer.data();
        std::string_view text(static_cast<const char*>(data.data()), data.size());
        // The op code comes before the data, so this finds it without reading the snapshot through.
        constexpr std::string_view kOpCode = "\"op_code\":\"";
        size_t op = text.find(kOpCode), digit = op + kOpCode.size();
        bool relayed = op != std::string::npos && digit + 1 < text.size() && text[digit] >= '3' &&
                       text[digit] <= '4' && text[digit + 1] == '"';
        long long stamp = relayed ? StampOf(text) : -1;
        if (!*full && op != std::string::npos && text.substr(digit, 2) == "1\"") *full = SeatsOf(text) == 4;
        buffer.consume(buffer.size());
        if (stamp < 0 || !stats.InWindow(stamp)) continue;
        ++stats.received;
        stats.Latencies().push_back({stamp, MicrosNow() - stamp});
    }
}

awaitable<void> Player(int port, std::string token, std::string matchId, bool host, RelayStats& stats) {
    auto executor = co_await net::this_coro::executor;
    auto ws = std::make_shared<Socket>(executor);
    net::steady_timer timer(executor);
    try {
        // The host joins first, so it holds seat 0.
        if (!host) {
            timer.expires_after(std::chrono::seconds(1));
            co_await timer.async_wait(use_awaitable);
        }
        co_await OpenSocket(*ws, port, token);
        ws->text(true);
        std::string join = Json{{"cid", "1"}, {"match_join", {{"match_id", matchId}}}}.dump();
        co_await ws->async_write(net::buffer(join), use_awaitable);
        ++stats.joined;
        auto full = std::make_shared<std::atomic<bool>>(false);
        net::co_spawn(executor, Reader(ws, stats, full), net::detached);
        // The host starts the battle once everyone is in, as the game does.
        for (auto giveUp = Clock::now() + std::chrono::seconds(30); host && !*full && Clock::now() < giveUp;) {
            timer.expires_after(std::chrono::milliseconds(20));
            co_await timer.async_wait(use_awaitable);
        }
        if (host) {
            std::string start = Json{{"match_data_send",
                                      {{"match_id", matchId}, {"op_code", "2"}, {"data", engine::Base64Encode("{}")}}}}
                                    .dump();
            co_await ws->async_write(net::buffer(start), use_awaitable);
        }
        auto period = host ? std::chrono::milliseconds(200) : std::chrono::milliseconds(1000);
        timer.expires_after(std::chrono::milliseconds(std::rand() % period.count()));
        co_await timer.async_wait(use_awaitable);
        StampedEnvelope envelope(matchId, host);
        while (!stats.stop) {
            long long stamp = MicrosNow();
            co_await ws->async_write(net::buffer(envelope.At(stamp)), use_awaitable);
            if (stats.InWindow(stamp)) {
                ++stats.sent;
                stats.owed += host ? 3 : 1;
            }
            timer.expires_at(timer.expiry() + period);
            co_await timer.async_wait(use_awaitable);
        }
        // Time for the last messages of the window to arrive before the socket closes.
        timer.expires_after(std::chrono::seconds(3));
        co_await timer.async_wait(use_awaitable);
    } catch (const std::exception&) {
        ++stats.failures;
    }
    beast::error_code ec;
    beast::get_lowest_layer(*ws).socket().close(ec);
}

// The load's threads: an event context each, each thread on a core of the load's own (in turn), so no
// two load threads share a queue or, while there are cores enough, a core. A probe on every context asks
// to wake each millisecond and notes how late it woke: the load's own lag, which every latency measured
// on that thread includes, so the bench can say when the load rather than the server fell behind.
class LoadThreads {
  public:
    LoadThreads(int count, int firstCore, int cores, bool realtime)
        : firstCore_(firstCore), cores_(cores), realtime_(realtime) {
        for (int t = 0; t < count; ++t) contexts_.push_back(std::make_unique<net::io_context>(1));
        lags_.resize(count);
    }
    int Count() const { return static_cast<int>(contexts_.size()); }
    net::io_context& Context(int i) { return *contexts_[i % contexts_.size()]; }

    void Run(const RelayStats& stats, long long seconds) {
        for (int t = 0; t < Count(); ++t) {
            lags_[t].reserve(static_cast<std::size_t>(seconds) * 1100);
            net::co_spawn(*contexts_[t], Probe(stats, lags_[t]), net::detached);
            threads_.emplace_back([this, t] {
                cpu_set_t core;
                CPU_ZERO(&core);
                CPU_SET(firstCore_ + t % cores_, &core);
                sched_setaffinity(0, sizeof core, &core);
                if (realtime_) TakeRealtimePriority("a load thread");
                contexts_[t]->run();
            });
        }
    }
    void Join() {
        for (auto& thread : threads_) thread.join();
    }
    // The probes' lateness in microseconds, in the measured window, all threads; or one second's.
    std::vector<long long> Lags(const RelayStats& stats, int second = -1) const {
        std::vector<long long> all;
        for (const auto& lags : lags_)
            for (const Lag& lag : lags)
                if (second < 0 || (lag.at - stats.from) / 1'000'000 == second) all.push_back(lag.micros);
        return all;
    }

  private:
    struct Lag {
        long long at, micros;
    };
    static awaitable<void> Probe(const RelayStats& stats, std::vector<Lag>& lags) {
        net::steady_timer timer(co_await net::this_coro::executor);
        while (!stats.stop) {
            timer.expires_after(std::chrono::milliseconds(1));
            co_await timer.async_wait(use_awaitable);
            long long now = MicrosNow();
            auto late = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - timer.expiry());
            if (stats.InWindow(now)) lags.push_back({now, late.count()});
        }
    }
    std::vector<std::unique_ptr<net::io_context>> contexts_;
    std::vector<std::vector<Lag>> lags_;
    std::vector<std::thread> threads_;
    int firstCore_, cores_;
    bool realtime_;
};

// Each server thread's time on a core and time ready but waiting for one (the kernel's schedstat), so a
// backlog can be told apart: a server waiting for a core, or one that had the core and did not use it.
class ServerThreads {
  public:
    explicit ServerThreads(std::vector<pid_t> pids) : pids_(std::move(pids)) { last_ = Read(); }
    // Since the last call: the busiest two threads' share of a core and their wait for one, in ms/s.
    std::string Step(double seconds) {
        auto now = Read();
        std::vector<std::pair<long long, long long>> deltas;  // (on a core, waiting), ns
        for (const auto& [tid, times] : now) {
            auto before = last_.find(tid);
            if (before == last_.end()) continue;
            deltas.push_back({times.first - before->second.first, times.second - before->second.second});
        }
        last_ = std::move(now);
        std::sort(deltas.begin(), deltas.end(), std::greater<>());
        std::string text;
        for (size_t i = 0; i < std::min<size_t>(2, deltas.size()); ++i) {
            char part[48];
            std::snprintf(part, sizeof part, "%s%.0f%%/%.0f", i ? "+" : "", deltas[i].first / seconds / 1e7,
                          deltas[i].second / seconds / 1e6);
            text += part;
        }
        return text;
    }

  private:
    std::map<long, std::pair<long long, long long>> Read() const {
        std::map<long, std::pair<long long, long long>> times;
        for (pid_t pid : pids_) {
            std::error_code ec;
            for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
                std::ifstream in(task.path() / "schedstat");
                long long onCore = 0, waiting = 0;
                if (in >> onCore >> waiting) times[std::stol(task.path().filename())] = {onCore, waiting};
            }
        }
        return times;
    }
    std::vector<pid_t> pids_;
    std::map<long, std::pair<long long, long long>> last_;
};

// What the nodes' bus carried, by Redis's own counters: messages published and bytes read from its
// clients (the nodes' leases and codes too, though relayed frames are nearly all of it).
struct BusCounters {
    long long publishes = 0, bytesIn = 0;
};

long long InfoField(server::RedisConnection& redis, const std::string& section, const std::string& key) {
    auto info = redis.Command({"INFO", section});
    if (!info || info->kind != server::RedisReply::Kind::Text) return 0;
    size_t at = info->text.find(key);
    return at == std::string::npos ? 0 : std::atoll(info->text.c_str() + at + key.size());
}

BusCounters ReadBus() {
    server::RedisConnection redis(*server::ParseRedisUrl(test_support::PrivateRedis::Get().Url()),
                                  std::chrono::seconds(2));
    return {InfoField(redis, "commandstats", "cmdstat_publish:calls="),
            InfoField(redis, "stats", "total_net_input_bytes:")};
}

// Room r belongs to node r % nodes, whose player hosts it; its members sit on the nodes in turn. With
// hostElsewhere the room's last member opens it on its own node, and the host (who joins first) plays
// on another.
void RunRelay(const Options& options, std::vector<std::unique_ptr<ServerProcess>>& servers) {
    int nodes = static_cast<int>(servers.size());
    int players = static_cast<int>(options.rooms) * 4;
    auto nodeOf = [nodes](int p) { return (p / 4 + p % 4) % nodes; };
    std::vector<std::string> tokens;
    for (int p = 0; p < players; ++p)
        tokens.push_back(Authenticate(servers[nodeOf(p)]->Port(), "relay-device-" + std::to_string(100000 + p)));
    std::vector<std::string> matches;
    for (int r = 0; r < options.rooms; ++r) {
        int opener = options.hostElsewhere ? r * 4 + 3 : r * 4;
        matches.push_back(Rpc(servers[nodeOf(opener)]->Port(), tokens[opener], "room_create", Json::object())["match_id"]);
    }

    RelayStats stats;
    // Each room owes 18 deliveries a second: 3 x 5 snapshots and 3 commands.
    stats.expectedPerThread =
        static_cast<std::size_t>(options.rooms * 18 * (options.seconds + 1) / options.clientThreads * 5 / 4);
    LoadThreads load(static_cast<int>(options.clientThreads), FirstLoadCore(options), LoadCores(options),
                     options.realtime);
    for (int p = 0; p < players; ++p)
        net::co_spawn(load.Context(p), Player(servers[nodeOf(p)]->Port(), tokens[p], matches[p / 4], p % 4 == 0, stats),
                      net::detached);
    load.Run(stats, options.seconds);
    std::vector<pid_t> pids;
    for (auto& server : servers) pids.push_back(server->Pid());
    auto cpuOfAll = [&] {
        double cpu = 0;
        for (auto& server : servers) cpu += CpuSeconds(server->Pid());
        return cpu;
    };
    // The health check, asked five times a second while the relay is under load: it must keep
    // answering, and quickly, however busy the relay is.
    std::vector<long long> healthMicros;
    long healthFailures = 0;
    std::thread health([&] {
        while (stats.from < 0 && !stats.stop) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        while (!stats.stop) {
            std::string body;
            long long start = MicrosNow();
            int status = PostOnce(servers[0]->Port(), {"/healthcheck", "", "", true}, body);
            healthMicros.push_back(MicrosNow() - start);
            if (status != 200) ++healthFailures;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
    });
    // The window opens once every player is in and the rooms have settled into their rhythm: joining
    // costs the server far more than relaying, and a join storm in the window would measure that.
    for (auto giveUp = Clock::now() + std::chrono::minutes(2);
         stats.joined + stats.failures < players && Clock::now() < giveUp;)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::this_thread::sleep_for(std::chrono::seconds(2));
    double cpuBefore = cpuOfAll(), loadBefore = CpuSeconds(getpid());
    BusCounters busBefore = nodes > 1 ? ReadBus() : BusCounters{};
    auto measuredFrom = Clock::now();
    ServerThreads serverThreads(pids);
    stats.from = MicrosNow();
    std::vector<std::string> serverBySecond;
    for (int second = 1; second <= options.seconds; ++second) {
        std::this_thread::sleep_until(measuredFrom + std::chrono::seconds(second));
        serverBySecond.push_back(serverThreads.Step(1.0));
    }
    stats.to = MicrosNow();
    stats.stop = true;
    double wall = std::chrono::duration<double>(Clock::now() - measuredFrom).count();
    double cpu = cpuOfAll() - cpuBefore, loadCpu = CpuSeconds(getpid()) - loadBefore;
    BusCounters busAfter = nodes > 1 ? ReadBus() : BusCounters{};
    long rss = 0;
    for (auto& server : servers) rss += RssMegabytes(server->Pid());
    load.Join();
    health.join();

    std::printf(
        "relay: %lld rooms x 4 players on %d node(s), host 4 KB snapshot 5/s to three, members a 100 B command "
        "1/s, %.1f s%s%s\n",
        options.rooms, nodes, wall, options.hostElsewhere ? ", rooms opened by their last member" : "",
        options.realtime ? ", server and load at real-time priority" : "");
    std::printf(
        "  joined %ld sockets, %ld failures; sent %ld, delivered %ld of %ld (%.0f deliveries/s), %ld "
        "missing\n",
        stats.joined.load(), stats.failures.load(), stats.sent.load(), stats.received.load(),
        stats.owed.load(), stats.received / wall, stats.owed - stats.received);
    std::vector<long long> latencies = stats.AllLatencies();
    std::printf("  latency send to delivery: median %.0f us, p99 %.0f us, p99.9 %.0f us, max %.0f us\n",
                Percentile(latencies, 0.5), Percentile(latencies, 0.99), Percentile(latencies, 0.999),
                Percentile(latencies, 1.0));
    std::printf("  p99 by second of the window (ms):");
    int seconds = static_cast<int>(options.seconds);
    for (int second = 0; second < seconds; ++second) {
        std::vector<long long> inSecond = stats.AllLatencies(second);
        std::printf(" %.1f", Percentile(inSecond, 0.99) / 1000);
    }
    std::printf("\n");
    // The load's lag is in every latency it measures: a second in which its probes' p99 came more than
    // 1 ms late measured the load as much as the server.
    std::vector<long long> lags = load.Lags(stats);
    std::printf("  load lag (its 1 ms timers woke late): p99 %.2f ms, max %.1f ms; p99 by second (ms):",
                Percentile(lags, 0.99) / 1000, Percentile(lags, 1.0) / 1000);
    std::string behind;
    for (int second = 0; second < seconds; ++second) {
        std::vector<long long> inSecond = load.Lags(stats, second);
        double p99 = Percentile(inSecond, 0.99) / 1000;
        std::printf(" %.2f", p99);
        if (p99 > 1) behind += " " + std::to_string(second);
    }
    std::printf("\n  %s\n", behind.empty() ? "the load kept up throughout"
                                            : ("THE LOAD FELL BEHIND in second(s)" + behind).c_str());
    std::printf("  server's two busiest threads by second, share of a core / ms waiting for one:");
    for (const std::string& second : serverBySecond) std::printf(" %s", second.c_str());
    std::printf("\n");
    std::printf(
        "  server CPU %.2f s in %.1f s = %.0f%% of one core (%lld threads on %lld cores per node), RSS %ld MB\n",
        cpu, wall, 100 * cpu / wall, options.serverThreads, options.serverThreads, rss);
    if (nodes > 1) {
        double frames = std::max<double>(1, stats.sent);
        long long publishes = busAfter.publishes - busBefore.publishes, bytes = busAfter.bytesIn - busBefore.bytesIn;
        std::printf("  bus: %lld messages (%.2f per relayed frame), %.1f MB into Redis (%.0f B per relayed frame)\n",
                    publishes, publishes / frames, bytes / 1e6, bytes / frames);
    }
    std::printf("  health check: %zu asked, %ld not answered 200, slowest %.1f ms\n", healthMicros.size(),
                healthFailures, Percentile(healthMicros, 1.0) / 1000);
    // The load must not be what holds the figures back: its threads should have time to spare.
    double loadShare = loadCpu / wall / std::min<double>(options.clientThreads, LoadCores(options));
    std::printf("  load generator CPU %.0f%% of its %lld threads%s\n", 100 * loadShare, options.clientThreads,
                loadShare > 0.8 ? " (busy: it may be what limits these figures)" : "");
}

// --- idle sockets ------------------------------------------------------------------------------------------

awaitable<void> IdleSocket(int port, std::string token, Clock::time_point until, std::atomic<long>& open,
                           std::atomic<long>& lost) {
    auto executor = co_await net::this_coro::executor;
    auto ws = std::make_shared<Socket>(executor);
    try {
        co_await OpenSocket(*ws, port, token);
    } catch (const std::exception&) {
        ++lost;
        co_return;
    }
    ++open;
    // A pending read answers the server's keep-alive pings; the timer ends the hold.
    auto timer = std::make_shared<net::steady_timer>(executor, until);
    timer->async_wait([ws, timer](beast::error_code) {
        beast::error_code ec;
        beast::get_lowest_layer(*ws).socket().close(ec);
    });
    beast::flat_buffer buffer;
    beast::error_code ec;
    co_await ws->async_read(buffer, net::redirect_error(use_awaitable, ec));
    if (Clock::now() < until) ++lost;
    --open;
}

void RunIdle(const Options& options, ServerProcess& server) {
    int port = server.Port();
    std::vector<std::string> tokens;
    for (int a = 0; a < 100; ++a)
        tokens.push_back(Authenticate(port, "idle-device-" + std::to_string(100000 + a)));
    std::atomic<long> open{0}, lost{0};
    net::io_context ioc;
    long rssBefore = RssKilobytes(server.Pid());
    auto start = Clock::now();
    auto until = start + std::chrono::seconds(30 + options.seconds);
    std::vector<std::thread> pool;
    auto work = net::make_work_guard(ioc);
    for (int t = 0; t < options.clientThreads; ++t) pool.emplace_back([&ioc] { ioc.run(); });
    // Open in waves so the listen queue never overflows; sockets still opening when the hold ends are
    // closed with the rest, so the waves stop then too.
    for (long s = 0; s < options.idle && Clock::now() < until; ++s) {
        while (s - open - lost > 500 && Clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        net::co_spawn(net::make_strand(ioc), IdleSocket(port, tokens[s % tokens.size()], until, open, lost),
                      net::detached);
    }
    while (open + lost < options.idle && Clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    double opened = std::chrono::duration<double>(Clock::now() - start).count();
    double cpuBefore = CpuSeconds(server.Pid());
    auto heldFrom = Clock::now();
    std::this_thread::sleep_until(std::min(until, heldFrom + std::chrono::seconds(options.seconds)));
    long held = open;
    double wall = std::chrono::duration<double>(Clock::now() - heldFrom).count();
    double cpu = CpuSeconds(server.Pid()) - cpuBefore;
    long rss = RssKilobytes(server.Pid());
    work.reset();
    ioc.stop();
    for (auto& thread : pool) thread.join();
    std::printf("idle sockets: asked %lld, opened in %.1f s, held %ld for %.1f s (%ld refused or dropped)\n",
                options.idle, opened, held, wall, lost.load());
    double perSocket = held > 0 ? static_cast<double>(rss) / held : 0.0;
    double addedPerSocket = held > 0 ? static_cast<double>(rss - rssBefore) / held : 0.0;
    std::printf(
        "  server CPU while idle %.0f%% of one core, RSS %ld MB (%.1f KB per socket; %.1f KB per socket over "
        "the %ld MB before they opened)\n",
        100 * cpu / wall, rss / 1024, perSocket, addedPerSocket, rssBefore / 1024);
}

// --- the Market
// ---------------------------------------------------------------------------------------------

void PrintLoad(const char* what, const LoadResult& r, double cpu) {
    std::printf(
        "  %s: %.0f calls/s (%ld calls, %ld failed), median %.0f us, p99 %.0f us, server CPU %.0f%%\n", what,
        r.calls / r.seconds, r.calls, r.failures, r.medianMicros, r.p99Micros, 100 * cpu / r.seconds);
}

void RunMarket(const Options& options, ServerProcess& server) {
    constexpr int kClients = 64;
    int port = server.Port();
    std::vector<std::string> tokens, listings(kClients);
    for (int c = 0; c < kClients; ++c) {
        tokens.push_back(Authenticate(port, "market-device-" + std::to_string(100000 + c)));
        Rpc(port, tokens[c], "register_profile", {{"name", "Trader" + std::to_string(c)}});
        Json save{{"points", 100000000},
                  {"totalPoints", 100000000},
                  {"heroShards", Json::array({1000000, 1000000, 1000000, 1000000, 1000000, 1000000, 1000000,
                                              1000000, 1000000, 1000000, 1000000, 1000000})}};
        Rpc(port, tokens[c], "save_progress", {{"data", save.dump()}});
        // The most one listing may hold: some 5,000 of it go in a 30-second phase.
        Rpc(port, tokens[c], "market_list",
            {{"asset", "shard_" + std::to_string(c % 12)}, {"price", 10}, {"qty", 10000}});
    }
    Json all = Rpc(port, tokens[0], "market_browse", Json::object())["listings"];
    for (const Json& l : all)
        for (int c = 0; c < kClients; ++c)
            if (l["seller"] == "Trader" + std::to_string(c)) listings[c] = l["id"];
    auto duration = std::chrono::seconds(options.seconds);
    std::printf("market: %d clients, %lld s each\n", kClients, options.seconds);
    double cpu = CpuSeconds(server.Pid());
    LoadResult buys = RunLoad(port, kClients, duration, 4, [&](int c, long) {
        Json buy{{"id", listings[(c + 1) % kClients]}, {"qty", 1}};
        return Request{"/v2/rpc/market_buy", Json(buy.dump()).dump(), "Bearer " + tokens[c]};
    });
    PrintLoad("market_buy", buys, CpuSeconds(server.Pid()) - cpu);
    cpu = CpuSeconds(server.Pid());
    LoadResult claims = RunLoad(port, kClients, duration, 4, [&](int c, long) {
        return Request{"/v2/rpc/inbox_claim", Json("{}").dump(), "Bearer " + tokens[c]};
    });
    PrintLoad("inbox_claim", claims, CpuSeconds(server.Pid()) - cpu);
    std::printf(
        "  (the first claim of each trader hands out its sales; later claims find the inbox empty)\n");
}

}  // namespace
}  // namespace serverbench

int main(int argc, char** argv) {
    using namespace serverbench;
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    Options options;
    std::string only;
    engine::CommandLine cli(
        "social_bench", "Loopback load on brakmoor-server: the match relay, idle sockets and the Market.");
    cli.Integer("--seconds", "N", "length of each measured phase (default 10)", options.seconds, 1, 600);
    cli.Integer("--rooms", "N", "relay rooms of 4 players (default 250; 4,950 fit in 20,000 descriptors)",
                options.rooms, 1, 4950);
    cli.Integer("--idle", "N", "idle sockets to hold (default 19900)", options.idle, 0, 60000);
    cli.Integer("--server-threads", "N", "server threads, each on its own core (default 2)",
                options.serverThreads, 1, 64);
    cli.Integer("--client-threads", "N", "load threads (default 4)", options.clientThreads, 1, 64);
    cli.Integer("--load-cores", "N", "cores for the load, right after the servers' (default: all the others)",
                options.loadCores, 0, 1024);
    cli.Flag("--no-pin", "do not pin the server to its cores (and the load to the others)", options.noPin);
    cli.Flag("--realtime",
             "run the server and the relay's load threads at real-time priority 1, so other processes on the "
             "machine do not take their cores",
             options.realtime);
    cli.Integer("--first-core", "N", "the server's first core (default 0)", options.firstCore, 0, 1023);
    cli.Text("--only", "PHASE", "relay, idle or market (default: all three)", only);
    cli.Integer("--nodes", "N",
                "relay over N server nodes meeting in a private Redis, each on cores of its own (default 1)",
                options.nodes, 1, 4);
    cli.Flag("--host-elsewhere",
             "with several nodes: each room is opened by its last member, so its host plays on another node",
             options.hostElsewhere);
    cli.Option("--server-prefix", "COMMAND", "run the server under COMMAND (words split at spaces)",
               [&options](const std::string& command) {
                   std::istringstream words(command);
                   for (std::string word; words >> word;) options.serverPrefix.push_back(word);
                   return std::string();
               });
    if (auto status = cli.Parse(argc, argv)) return *status;

    // Every socket is a file; hold as many as the system lets this process have.
    rlimit files{};
    getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
    cpu_set_t cores;
    CPU_ZERO(&cores);
    for (int c = FirstLoadCore(options); c < FirstLoadCore(options) + LoadCores(options); ++c) CPU_SET(c, &cores);
    auto data =
        std::filesystem::temp_directory_path() / ("brakmoor-social-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(data);
    {
        std::string redis = options.nodes > 1 ? test_support::PrivateRedis::Get().Url() : "";
        std::vector<std::unique_ptr<ServerProcess>> servers;
        for (int n = 0; n < options.nodes; ++n) servers.push_back(std::make_unique<ServerProcess>(options, data, n, redis));
        if (!options.noPin) sched_setaffinity(0, sizeof cores, &cores);
        std::printf("open files allowed: %ld\n", static_cast<long>(files.rlim_cur));
        if (only.empty() || only == "relay") RunRelay(options, servers);
        if (only.empty() || only == "market") RunMarket(options, *servers[0]);
        if (only.empty() || only == "idle") RunIdle(options, *servers[0]);
    }
    std::filesystem::remove_all(data);
    return 0;
}
