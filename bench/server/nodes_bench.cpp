// One node on SQLite, one node on PostgreSQL and two nodes sharing PostgreSQL, side by side: season_info
// calls, 4 KB save_progress calls and market_buy calls per second from 64 keep-alive clients spread over
// the nodes. Each node gets the same few network threads (BRAKMOOR_BENCH_NODE_THREADS, default 2), so
// the figures compare nodes, not hosts; the PostgreSQL server is a private cluster on this machine.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>

#include "engine/base64.h"
#include "engine/json.h"
#include "engine/log.h"
#include "load_client.h"
#include "records/server_records.h"
#include "server/game_server.h"
#include "server/secrets.h"
#include "support/postgres/postgres_cluster.h"

namespace serverbench {
namespace {

constexpr int kClients = 64;
constexpr int kListings = kClients;
constexpr std::chrono::milliseconds kRunTime(4000);

int EnvNumber(const char* name, int fallback) {
    const char* value = std::getenv(name);
    return value && *value ? std::atoi(value) : fallback;
}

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
        engine::Log::SetQuiet(true);
        folder_ = std::filesystem::temp_directory_path() /
                  ("brakmoor-nodes-bench-" + std::to_string(::getpid()) + "-" + deployment.name);
        std::filesystem::remove_all(folder_);
        if (deployment.postgres) {
            database_ = std::make_unique<test_support::TestDatabase>();
        }
        for (int n = 0; n < deployment.nodes; ++n) {
            server::ServerConfig config;
            config.port = 0;
            config.threads = EnvNumber("BRAKMOOR_BENCH_NODE_THREADS", 2);
            config.data = folder_ / ("node-" + std::to_string(n));
            config.node = "bench-" + std::to_string(n);
            config.market_seller_listings = kListings;
            config.market_max_quantity = 1'000'000;
            config.session_lifetime = 86400;
            if (database_) {
                config.database = database_->Url();
                config.session_key = "bench-session-key";
                config.refresh_key = "bench-refresh-key";
                config.code_key = "bench-code-key";
            }
            server::EnsureSecrets(config);
            servers_.push_back(std::make_unique<server::GameServer>(config));
            ports_.push_back(servers_.back()->Start());
        }
        for (int c = 0; c < kClients; ++c)
            tokens_.push_back(SignIn("bench-player-" + std::to_string(1000 + c)));
        StockTheMarket();
    }
    ~Nodes() {
        for (auto& node : servers_) node->Stop();
        servers_.clear();
        std::filesystem::remove_all(folder_);
    }
    const std::vector<int>& Ports() const { return ports_; }
    const std::string& Token(int client) const { return tokens_[client]; }
    const std::string& Listing(int client) const { return listings_[client % listings_.size()]; }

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

    std::filesystem::path folder_;
    std::unique_ptr<test_support::TestDatabase> database_;
    std::vector<std::unique_ptr<server::GameServer>> servers_;
    std::vector<int> ports_;
    std::vector<std::string> tokens_;
    std::vector<std::string> listings_;
};

Nodes& NodesOf(int deployment) {
    static std::map<int, std::unique_ptr<Nodes>> started;
    auto& nodes = started[deployment];
    if (!nodes) nodes = std::make_unique<Nodes>(kDeployments[deployment]);
    return *nodes;
}

void Run(benchmark::State& state, const std::function<Request(Nodes&, int)>& next) {
    Nodes& nodes = NodesOf(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        LoadResult result =
            RunLoad(nodes.Ports(), kClients, kRunTime, EnvNumber("BRAKMOOR_BENCH_CLIENT_THREADS", 2),
                    [&](int client, long) { return next(nodes, client); });
        state.counters["calls_per_s"] = result.calls / result.seconds;
        state.counters["median_us"] = result.medianMicros;
        state.counters["p99_us"] = result.p99Micros;
        state.counters["failures"] = static_cast<double>(result.failures);
        if (result.failures > 0) state.SkipWithError("some calls failed");
    }
    state.SetLabel(kDeployments[state.range(0)].name);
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

// The argument is the deployment: 0 one SQLite node, 1 one PostgreSQL node, 2 two PostgreSQL nodes.
BENCHMARK(BM_SeasonInfo)->DenseRange(0, 2)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveProgress)->DenseRange(0, 2)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MarketBuy)->DenseRange(0, 2)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace serverbench
