// The server client's cost to the frame loop, and a whole connect against a local server.
//   online_bench   (talks to 127.0.0.1 only)
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <optional>

#include "engine/frame_time.h"
#include "engine/key_value_store.h"
#include "engine/log.h"
#include "engine/net/http_client.h"
#include "engine/net/network.h"
#include "engine/routine.h"
#include "online/nakama_service.h"
#include "progression/save_data.h"
#include "records/json_io.h"
#include "server/config.h"
#include "server/game_server.h"
#include "server/secrets.h"

namespace {

void Frame(online::NakamaService* net = nullptr) {
    engine::Time().Advance(1.0 / 60);
    engine::Routines().Tick();
    engine::net::MainNetwork().Poll();
    if (net) net->Update();
}

// A loopback port that takes connections and never answers: requests stay in flight.
int SilentPort(int& fd) {
    fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(fd, 128);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
}

// A frame with `range(0)` requests waiting for an answer (0: the idle frame to compare with).
void BM_FrameWithRequestsInFlight(benchmark::State& state) {
    int fd = -1;
    const int port = SilentPort(fd);
    for (int i = 0; i < state.range(0); ++i) {
        engine::net::HttpRequest request;
        request.url = "http://127.0.0.1:" + std::to_string(port) + "/v2/rpc/season_info";
        request.timeoutSeconds = 600;
        engine::net::Send(std::move(request), {});
    }
    for (int i = 0; i < 100; ++i) Frame();  // connected and written: now they only wait
    for (auto _ : state) Frame();
    state.counters["in_flight"] = static_cast<double>(engine::net::MainNetwork().InFlight());
    ::close(fd);
    while (engine::net::MainNetwork().InFlight() > 0) Frame();  // the closed port fails them all
}
BENCHMARK(BM_FrameWithRequestsInFlight)->Arg(0)->Arg(20);

// Refresh and the after-connect sequence (season, cloud pull, profile) against a server on loopback.
void BM_FullConnect(benchmark::State& state) {
    engine::Log::SetQuiet(true);
    const auto folder = std::filesystem::temp_directory_path() / ("brakmoor-online-bench-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    server::ServerConfig config;
    config.port = 0;
    config.threads = 2;
    config.data = folder / "server";
    server::EnsureSecrets(config);
    server::GameServer gameServer(config);
    const int port = gameServer.Start();

    engine::KeyValueStore store;
    progression::SaveData save(store);
    online::ServerConfig client = online::ServerConfig::Build();
    client.Host = "127.0.0.1";
    client.Port = port;
    client.UseSsl = false;
    online::NakamaService net(save, store, client);

    // A device account gives the refresh token every connect starts from.
    std::optional<engine::net::HttpReply> reply;
    engine::net::HttpRequest auth;
    auth.method = "POST";
    auth.url = client.BaseUrl() + "/v2/account/authenticate/device?create=true";
    auth.headers = {{"Content-Type", "application/json"}, {"Authorization", client.Basic()}};
    auth.body = R"({"id":"online-bench-device-0001"})";
    engine::net::Send(std::move(auth), [&](engine::net::HttpReply answer) { reply = std::move(answer); });
    while (!reply) Frame();
    net.Keep(records::FromJsonText<records::Session>(reply->body));

    for (auto _ : state) {
        std::optional<bool> online;
        net.Connect([&](bool ok) { online = ok; });
        while (!online) Frame(&net);
        if (!*online) state.SkipWithError("the connect failed");
    }
    gameServer.Stop();
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_FullConnect)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
