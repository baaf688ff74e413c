// The server under load over loopback: 64 and 1,000 keep-alive clients, each benchmark a bounded run of
// a few seconds. Counters: calls per second, median and 99th-percentile latency in microseconds, calls
// that failed and calls that got no answer within ten seconds. The server picks its own thread count
// unless BRAKMOOR_BENCH_SERVER_THREADS says otherwise; pin the run (taskset -c 0,1) to see a small host.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

#include "engine/base64.h"
#include "engine/log.h"
#include "engine/text.h"
#include "load_client.h"
#include "records/server_records.h"
#include "server/game_server.h"
#include "server/secrets.h"

namespace serverbench {
namespace {

constexpr int kMostClients = 1000;
// Long enough with many clients for a slow call's ten seconds to show.
std::chrono::milliseconds RunTime(int clients) {
    return std::chrono::milliseconds(clients > 100 ? 15000 : 3000);
}

int EnvNumber(const char* name, int fallback) {
    const char* value = std::getenv(name);
    return value && *value ? std::atoi(value) : fallback;
}

// One server for the whole suite, in a temporary data folder.
class BenchServer {
  public:
    BenchServer() {
        engine::Log::SetQuiet(true);
        folder_ =
            std::filesystem::temp_directory_path() / ("brakmoor-server-bench-" + std::to_string(::getpid()));
        std::filesystem::remove_all(folder_);
        config_.port = 0;
        config_.threads = EnvNumber("BRAKMOOR_BENCH_SERVER_THREADS", 0);
        config_.data = folder_;
        // Every load client comes from 127.0.0.1: the limit of connections per client address would turn
        // most of a thousand away.
        config_.connections_per_address = 1000000;
        config_.device_signups_per_address_hour = 1000000;
        config_.room_finds_per_address_minute = 1000000;
        server::EnsureSecrets(config_);
        server_ = std::make_unique<server::GameServer>(config_);
        port_ = server_->Start();
        for (int c = 0; c < kMostClients; ++c) tokens_.push_back(Authenticate(DeviceId(c)));
    }
    ~BenchServer() {
        server_->Stop();
        std::filesystem::remove_all(folder_);
    }
    int Port() const { return port_; }
    const std::string& Token(int client) const { return tokens_[client]; }
    static std::string DeviceId(int client) { return "bench-device-" + std::to_string(1000000 + client); }
    static std::string Basic() { return "Basic " + engine::Base64Encode("defaultkey:"); }

  private:
    std::string Authenticate(const std::string& deviceId) {
        std::string body;
        PostOnce(port_,
                 {"/v2/account/authenticate/device?create=true",
                  records::ToJsonText(records::AuthBody{deviceId}), Basic()},
                 body);
        return records::FromJsonText<records::Session>(body).value_or(records::Session{}).token;
    }

    std::filesystem::path folder_;
    server::ServerConfig config_;
    std::unique_ptr<server::GameServer> server_;
    int port_ = 0;
    std::vector<std::string> tokens_;
};

BenchServer& Server() {
    static BenchServer instance;
    return instance;
}

void Report(benchmark::State& state, const LoadResult& result) {
    state.counters["calls_per_s"] = result.calls / result.seconds;
    state.counters["median_us"] = result.medianMicros;
    state.counters["p99_us"] = result.p99Micros;
    state.counters["failures"] = static_cast<double>(result.failures);
    state.counters["timeouts"] = static_cast<double>(result.timeouts);
    if (result.failures > 0) state.SkipWithError("some calls failed");
}

void Run(benchmark::State& state, const std::function<Request(int, long)>& next) {
    BenchServer& server = Server();
    int clientThreads = EnvNumber("BRAKMOOR_BENCH_CLIENT_THREADS", 1);
    int clients = static_cast<int>(state.range(0));
    for (auto _ : state)
        Report(state, RunLoad(server.Port(), clients, RunTime(clients), clientThreads, next));
}

std::string RpcBody(const std::string& payload) {
    return engine::Json(payload).dump();
}

void BM_DeviceAuthenticate(benchmark::State& state) {
    // Each client signs in again and again with its own device: a session is issued and stored every time.
    std::vector<std::string> bodies;
    for (int c = 0; c < kMostClients; ++c)
        bodies.push_back(records::ToJsonText(records::AuthBody{BenchServer::DeviceId(c)}));
    Run(state, [&](int client, long) {
        return Request{"/v2/account/authenticate/device?create=true", bodies[client], BenchServer::Basic()};
    });
}

void BM_SeasonInfo(benchmark::State& state) {
    const std::string body = RpcBody("{}");
    Run(state, [&](int client, long) {
        return Request{"/v2/rpc/season_info", body, "Bearer " + Server().Token(client)};
    });
}

void BM_SaveProgress(benchmark::State& state) {
    // A 4 KB save: the record's fields plus a padding field that brings the text to 4096 bytes.
    std::string save = R"({"level":12,"points":3400,"totalPoints":12000,"playerName":"Bench","pad":")";
    save += std::string(4096 - save.size() - 2, 'x') + "\"}";
    const std::string body = RpcBody(records::ToJsonText(records::SaveEnvelope{save}));
    Run(state, [&](int client, long) {
        return Request{"/v2/rpc/save_progress", body, "Bearer " + Server().Token(client)};
    });
}

// The argument is the number of keep-alive clients.
BENCHMARK(BM_DeviceAuthenticate)->Arg(64)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SeasonInfo)
    ->Arg(64)
    ->Arg(kMostClients)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveProgress)
    ->Arg(64)
    ->Arg(kMostClients)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace serverbench
