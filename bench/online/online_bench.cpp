// The server client's cost to the frame loop, one call over TLS on a kept connection and on a new one, a
// whole connect against a local server, how fast a battle
// comes back to a game started again (from its new socket to the battle's snapshot) and how fast it goes
// on when its host goes (from the drop to the new host's first snapshot).
//   online_bench   (talks to 127.0.0.1 only)
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "engine/frame_time.h"
#include "engine/key_value_store.h"
#include "engine/log.h"
#include "engine/net/http_client.h"
#include "engine/net/network.h"
#include "engine/routine.h"
#include "online/match_service.h"
#include "online/online_services.h"
#include "progression/save_data.h"
#include "records/json_io.h"
#include "records/state_text.h"
#include "server/config.h"
#include "server/game_server.h"
#include "server/secrets.h"
#include "support/self_signed.h"

namespace {

void Frame(online::OnlineServices* net = nullptr) {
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

// One GET of /alive over TLS against a server on loopback: range(0) 1 on the connection the last call
// kept, 0 on a new one each time (the request asks for the close), handshake included.
void BM_TlsCall(benchmark::State& state) {
    engine::Log::SetQuiet(true);
    const auto folder =
        std::filesystem::temp_directory_path() / ("brakmoor-tls-bench-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    testsupport::WriteSelfSigned(folder / "cert.pem", folder / "key.pem");
    server::ServerConfig config;
    config.port = 0;
    config.threads = 2;
    config.data = folder / "server";
    config.tls_cert = (folder / "cert.pem").string();
    config.tls_key = (folder / "key.pem").string();
    server::EnsureSecrets(config);
    server::GameServer gameServer(config);
    const int port = gameServer.Start();
    std::string error;
    if (!engine::net::MainNetwork().AddCaFile(folder / "cert.pem", error)) state.SkipWithError(error.c_str());

    engine::net::HttpRequest request;
    request.url = "https://127.0.0.1:" + std::to_string(port) + "/alive";
    if (state.range(0) == 0) request.headers = {{"Connection", "close"}};
    auto call = [&] {
        std::optional<engine::net::HttpReply> reply;
        engine::net::Send(request, [&](engine::net::HttpReply answer) { reply = std::move(answer); });
        while (!reply) engine::net::MainNetwork().Poll();
        if (!reply->Ok()) state.SkipWithError(reply->error.c_str());
    };
    call();  // the certificate store's first read stays out of the figures
    for (auto _ : state) call();
    gameServer.Stop();
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_TlsCall)->ArgName("kept")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Refresh and the after-connect sequence (season, cloud pull, profile) against a server on loopback.
void BM_FullConnect(benchmark::State& state) {
    engine::Log::SetQuiet(true);
    const auto folder =
        std::filesystem::temp_directory_path() / ("brakmoor-online-bench-" + std::to_string(::getpid()));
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
    online::OnlineServices net(save, store, client);

    // A device account gives the refresh token every connect starts from.
    std::optional<engine::net::HttpReply> reply;
    engine::net::HttpRequest auth;
    auth.method = "POST";
    auth.url = client.BaseUrl() + "/v2/account/authenticate/device?create=true";
    auth.headers = {{"Content-Type", "application/json"}, {"Authorization", client.Basic()}};
    auth.body = R"({"id":"online-bench-device-0001"})";
    engine::net::Send(std::move(auth), [&](engine::net::HttpReply answer) { reply = std::move(answer); });
    while (!reply) Frame();
    net.Client.Keep(records::FromJsonText<records::Session>(reply->body));

    for (auto _ : state) {
        std::optional<bool> online;
        net.Connection.Connect([&](bool ok) { online = ok; });
        while (!online) Frame(&net);
        if (!*online) state.SkipWithError("the connect failed");
    }
    gameServer.Stop();
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_FullConnect)->Unit(benchmark::kMillisecond)->UseRealTime();

// A local server with device accounts that sit in rooms: each player has its own store, save, server
// client and match service, as a game does.
struct BattleRoom {
    struct Player {
        engine::KeyValueStore store;
        progression::SaveData save{store};
        std::unique_ptr<online::OnlineServices> net;
        std::unique_ptr<online::MatchService> match;
        int states = 0;
    };

    std::filesystem::path folder;
    server::ServerConfig config;
    std::unique_ptr<server::GameServer> gameServer;
    online::ServerConfig client = online::ServerConfig::Build();
    std::vector<std::unique_ptr<Player>> players;

    explicit BattleRoom(const std::string& name) {
        engine::Log::SetQuiet(true);
        folder =
            std::filesystem::temp_directory_path() / ("brakmoor-" + name + "-" + std::to_string(::getpid()));
        std::filesystem::remove_all(folder);
        config.port = 0;
        config.threads = 2;
        config.data = folder / "server";
        // Every player is on 127.0.0.1 and the loops send far faster than a game: the limits a hostile
        // client meets would refuse them (room calls, messages per socket) and stall the bench.
        config.room_rate = config.room_burst = config.room_finds_per_address_minute = 1000000;
        config.socket_rate = config.socket_burst = 1000000;
        server::EnsureSecrets(config);
        gameServer = std::make_unique<server::GameServer>(config);
        client.Host = "127.0.0.1";
        client.Port = gameServer->Start();
        client.UseSsl = false;
    }
    ~BattleRoom() {
        players.clear();
        gameServer->Stop();
        std::filesystem::remove_all(folder);
    }

    // A room call the server refused: the waits stop and the bench reports it, rather than spin.
    std::optional<std::string> refusal;
    online::MatchService::FailFn Failed() {
        return [this](const std::string& error) { refusal = error; };
    }

    void Frames(const std::function<bool()>& done) {
        while (!refusal && !done()) {
            Frame();
            for (auto& p : players)
                if (p->match) p->match->Update();
        }
    }
    void NewMatch(Player& p) {
        p.match = std::make_unique<online::MatchService>();
        p.match->Net = &p.net->Client;
        p.match->Store = &p.store;
        p.match->OnState = [&p](const records::StateMsg&) { ++p.states; };
    }
    Player& Add(int index) {
        auto p = std::make_unique<Player>();
        p->net = std::make_unique<online::OnlineServices>(p->save, p->store, client);
        std::optional<engine::net::HttpReply> reply;
        engine::net::HttpRequest auth;
        auth.method = "POST";
        auth.url = client.BaseUrl() + "/v2/account/authenticate/device?create=true";
        auth.headers = {{"Content-Type", "application/json"}, {"Authorization", client.Basic()}};
        auth.body = R"({"id":"online-bench-rejoin-)" + std::to_string(100000 + index) + R"("})";
        engine::net::Send(std::move(auth), [&](engine::net::HttpReply answer) { reply = std::move(answer); });
        Frames([&] { return reply.has_value(); });
        p->net->Client.Keep(records::FromJsonText<records::Session>(reply->body));
        NewMatch(*p);
        players.push_back(std::move(p));
        return *players.back();
    }
    // Everyone in a room of the first player's, the battle started and one snapshot sent.
    void Start() {
        Player& host = *players[0];
        host.match->CreateRoom(Failed());
        Frames([&] { return host.match->Players() == 1; });
        for (size_t i = 1; i < players.size(); ++i)
            players[i]->match->JoinRoom(host.match->Lobby()->code, Failed());
        Frames([&] {
            for (auto& p : players)
                if (p->match->Players() != static_cast<int>(players.size())) return false;
            return true;
        });
        records::StartMsg start;
        start.level = 5;
        for (auto& p : players) {
            start.users.push_back(p->match->MyUserId());
            start.sides.push_back(static_cast<int>(start.users.size()));
            start.names.push_back("P");
        }
        host.match->SendStart(start);
        Frames([&] { return players.back()->match->Started(); });
        Snapshot(host);
        Frames([&] { return players.back()->states > 0; });
    }
    // A 40-sector snapshot from this player.
    static void Snapshot(Player& from) {
        records::StateMsg st;
        st.elapsed = 30;
        st.owner.assign(40, 1);
        st.troops.assign(40, 12.5f);
        from.match->Send(online::MatchService::OpState, records::StateText(st));
    }
};

// A game started again mid-battle: from its new socket's dial to the battle's snapshot in its hands.
void BM_RejoinToFirstSnapshot(benchmark::State& state) {
    BattleRoom room("rejoin-bench");
    room.Add(0);
    BattleRoom::Player& guest = room.Add(1);
    room.Start();
    for (auto _ : state) {
        if (room.refusal) return state.SkipWithError(("refused: " + *room.refusal).c_str());
        state.PauseTiming();
        guest.match.reset();  // the game is gone; the server holds its seat
        room.NewMatch(guest);
        for (int i = 0; i < 10; ++i) Frame();
        state.ResumeTiming();
        guest.match->RejoinBattle(room.Failed());
        room.Frames([&] { return guest.states > 0; });
        guest.states = 0;
    }
}
BENCHMARK(BM_RejoinToFirstSnapshot)->Unit(benchmark::kMillisecond)->UseRealTime();

// The host's game is gone mid-battle (its socket closed, which the server notices at once on loopback):
// from the drop to the new host's first snapshot in the hands of every other player. The new host sends
// it as soon as its lobby names it, as the battle controller does on its next frame. Three players, so
// someone watches the new host; the old one comes back as a guest between drops, and the next drop is
// whoever hosts then.
void BM_HostHandOver(benchmark::State& state) {
    BattleRoom room("handover-bench");
    for (int i = 0; i < 3; ++i) room.Add(i);
    room.Start();
    BattleRoom::Player* host = room.players[0].get();
    for (auto _ : state) {
        if (room.refusal) return state.SkipWithError(("refused: " + *room.refusal).c_str());
        BattleRoom::Player& old = *host;
        for (auto& p : room.players) p->states = 0;
        old.match.reset();
        BattleRoom::Player* heir = nullptr;
        room.Frames([&] {
            for (auto& p : room.players)
                if (p.get() != &old && p->match->IsHost()) heir = p.get();
            return heir != nullptr;
        });
        BattleRoom::Snapshot(*heir);
        room.Frames([&] {
            for (auto& p : room.players)
                if (p.get() != &old && p.get() != heir && p->states == 0) return false;
            return true;
        });
        state.PauseTiming();
        room.NewMatch(old);
        old.match->RejoinBattle(room.Failed());
        room.Frames([&] { return old.match->Players() == 3 && !heir->match->AnyAway(); });
        host = heir;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_HostHandOver)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
