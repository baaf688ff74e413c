// A battle over mobile links: the host's and a guest's games (battle_netlab_peer, the real controller,
// match service and server client) each behind a link of its own with 150 ms +- 50 ms round trips and
// 1 % of packets lost each way (tools/netlab.sh, real network namespaces), the server in this process
// behind both. Reports how far the guest's view is behind the host's (each guest frame: the time since
// the host sent the snapshot it shows), how long a guest's tapped march waits for the snapshot that
// confirms its provisional march, and the bytes a second: on each link, and the host's data as the relay
// carries it (its payloads in Base64, without envelopes or the wire's own bytes).
//   battle_netlab_bench [--benchmark_filter=...]     needs root, ip, vde_switch, wirefilter and nft
//   BRAKMOOR_NETLAB_SECONDS (default 60) sets the battle's length.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/log.h"
#include "server/config.h"
#include "server/game_server.h"
#include "server/secrets.h"
#include "support/netlab.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// Not the test labs' prefix, whose sweep takes down labs of processes that are gone.
const std::string Lab = "bmb" + std::to_string(::getpid());

using test_support::Shell;

double Percentile(std::vector<double> values, double p) {
    if (values.empty()) return -1;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<size_t>(p * static_cast<double>(values.size())))];
}

class Netlab {
  public:
    explicit Netlab(fs::path folder) : folder_(std::move(folder)) {}
    ~Netlab() { Run("down"); }
    bool Run(const std::string& args) {
        return Shell(test_support::NetlabCommand(Lab, folder_ / "netlab", args) + " >/dev/null 2>&1") == 0;
    }

  private:
    fs::path folder_;
};

// The server in the lab's server namespace: this thread moves there before the server starts its
// threads, and back after.
struct LabServer {
    server::ServerConfig config;
    std::unique_ptr<server::GameServer> server;
    int port = 0;

    std::string Start(const fs::path& data) {
        const int home = ::open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC);
        if (home < 0) return "cannot note this thread's own namespace";
        if (!test_support::EnterNetworkNamespace(Lab + "srv")) {
            ::close(home);
            return "cannot enter the lab's namespace";
        }
        config.port = 0;
        config.threads = 2;
        config.bind = "0.0.0.0";
        config.server_key = "netlab-bench-key";
        config.data = data;
        std::string error = server::ValidateConfig(config);
        if (error.empty()) error = server::EnsureSecrets(config);
        if (error.empty()) {
            server = std::make_unique<server::GameServer>(config);
            port = server->Start();
        }
        ::setns(home, CLONE_NEWNET);
        ::close(home);
        return error;
    }
    ~LabServer() {
        if (server) server->Stop();
    }
};

pid_t Spawn(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    return pid;
}

struct Lines {
    std::map<double, double> sent;                  // host: a snapshot's battle time -> when it went out
    std::vector<std::pair<double, double>> frames;  // guest: stamp, battle time shown
    std::vector<double> confirms;
    int unconfirmed = 0;
    double sentBytes = 0, receivedBytes = 0, seconds = 0, payloadBytes = 0;
};

Lines Read(const fs::path& file) {
    Lines into;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        char kind = 0;
        double a = 0, b = 0;
        words >> kind;
        if (kind == 'S' && words >> a >> b) into.sent.emplace(a, b);
        if (kind == 'F' && words >> a >> b) into.frames.emplace_back(a, b);
        if (kind == 'C' && words >> a) into.confirms.push_back(a);
        if (kind == 'X') ++into.unconfirmed;
        if (kind == 'B') words >> into.sentBytes >> into.receivedBytes >> into.seconds >> into.payloadBytes;
    }
    return into;
}

void BM_BattleOverMobileLinks(benchmark::State& state) {
    if (std::string why = test_support::NoPrivateNetwork(Lab + "probe"); !why.empty())
        return state.SkipWithError(("skipped, no private network: " + why).c_str());
    engine::Log::SetQuiet(true);
    const char* length = std::getenv("BRAKMOOR_NETLAB_SECONDS");
    const std::string seconds = length ? length : "60";
    const fs::path folder =
        fs::temp_directory_path() / ("brakmoor-netlab-bench-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    test_support::SweepAbandonedLabs("bmb", folder);
    const std::string peer =
        (fs::read_symlink("/proc/self/exe").parent_path() / "battle_netlab_peer").string();
    for (auto _ : state) {
        Netlab lab(folder);
        if (!lab.Run("up 2")) return state.SkipWithError("netlab.sh could not make the links");
        for (const char* k : {"1", "2"})
            if (!lab.Run(std::string("delay ") + k + " 75 25") || !lab.Run(std::string("loss ") + k + " 1"))
                return state.SkipWithError("netlab.sh could not impair the links");
        LabServer server;
        if (std::string error = server.Start(folder / "server"); !error.empty())
            return state.SkipWithError(("the server did not start: " + error).c_str());
        const std::string url = "http://10.99.0.1:" + std::to_string(server.port);
        std::vector<pid_t> peers;
        int k = 0;
        for (const char* role : {"host", "guest"})
            peers.push_back(Spawn({"ip", "netns", "exec", Lab + "c" + std::to_string(++k), peer, role, url,
                                   server.config.server_key, folder.string(), seconds}));
        bool ok = true;
        for (pid_t pid : peers) {
            int status = -1;
            ok = pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
                 WEXITSTATUS(status) == 0 && ok;
        }
        if (!ok) return state.SkipWithError("a player failed (its reason is on standard error)");

        const Lines host = Read(folder / "host.txt"), guest = Read(folder / "guest.txt");
        std::vector<double> behind;
        for (const auto& [stamp, shown] : guest.frames)
            if (auto it = host.sent.find(shown); it != host.sent.end()) behind.push_back(stamp - it->second);
        if (behind.empty() || guest.seconds <= 0 || host.seconds <= 0)
            return state.SkipWithError("the guest saw no snapshot");
        state.counters["behind_p50_ms"] = Percentile(behind, 0.5) * 1000;
        state.counters["behind_p90_ms"] = Percentile(behind, 0.9) * 1000;
        state.counters["behind_p99_ms"] = Percentile(behind, 0.99) * 1000;
        state.counters["confirm_p50_ms"] = Percentile(guest.confirms, 0.5) * 1000;
        state.counters["confirm_p90_ms"] = Percentile(guest.confirms, 0.9) * 1000;
        state.counters["taps"] = static_cast<double>(guest.confirms.size());
        state.counters["unconfirmed"] = guest.unconfirmed;
        // On the wire: TCP and IP headers, acknowledgements and resent segments included.
        state.counters["host_up_KBps"] = host.sentBytes / host.seconds / 1000;
        state.counters["host_down_KBps"] = host.receivedBytes / host.seconds / 1000;
        state.counters["guest_up_KBps"] = guest.sentBytes / guest.seconds / 1000;
        state.counters["guest_down_KBps"] = guest.receivedBytes / guest.seconds / 1000;
        state.counters["host_data_KBps"] = host.payloadBytes / host.seconds / 1000;
        state.SetIterationTime(guest.seconds);
    }
    fs::remove_all(folder);
}
BENCHMARK(BM_BattleOverMobileLinks)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace
