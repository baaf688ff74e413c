// One player of battle_netlab_bench, started behind its own link: the game's own battle controller,
// match service and server client without the screen, paced at 60 frames a second by the wall clock.
// What it saw goes to a text file, one line an event, with steady-clock stamps (one clock for every
// process on the machine, whatever its network namespace):
//   host:  S <battle seconds> <stamp>     a snapshot sent
//   guest: F <stamp> <battle seconds>     a frame, with the battle time of the last snapshot applied
//          C <seconds> | X                a march sent with a tap, confirmed by a snapshot after <seconds>
//                                         (its provisional march shown the same frame) | never confirmed
//   both:  B <bytes sent> <bytes received> <seconds> <data bytes sent>   over the measured window: on the
//          link, and the payloads handed to the match service as the relay carries them (Base64)
//
//   battle_netlab_peer host|guest URL SERVER_KEY FOLDER SECONDS
// The host opens a room and writes its code to FOLDER/code; the guest joins it; the battle runs for
// SECONDS from its start, then both leave.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include "battle/game_controller.h"
#include "battle/online_match_link.h"
#include "engine/frame_time.h"
#include "engine/key_value_store.h"
#include "engine/log.h"
#include "engine/net/http_client.h"
#include "engine/net/network.h"
#include "engine/random.h"
#include "engine/routine.h"
#include "online/match_service.h"
#include "online/online_services.h"
#include "progression/save_data.h"
#include "records/json_io.h"
#include "records/state_text.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

double Stamp() {
    return std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
}

// Bytes through every interface but loopback: the player's one link.
std::pair<long long, long long> LinkBytes() {
    long long sent = 0, received = 0;
    std::error_code error;
    for (const auto& device : fs::directory_iterator("/sys/class/net", error)) {
        if (device.path().filename() == "lo") continue;
        long long tx = 0, rx = 0;
        std::ifstream(device.path() / "statistics/tx_bytes") >> tx;
        std::ifstream(device.path() / "statistics/rx_bytes") >> rx;
        sent += tx;
        received += rx;
    }
    return {sent, received};
}

// The real link to the match service, which also notes the snapshots that pass: the host's as they
// go out, the guest's as they are applied.
class NotingLink : public battle::MatchLink {
  public:
    NotingLink(online::MatchService& match, std::FILE* out) : real(match), out(out) {}
    std::optional<float> lastApplied;
    long long payloadBytes = 0;

    void Subscribe(Handlers handlers) override {
        auto state = std::move(handlers.State);
        handlers.State = [this, state](const records::StateMsg& st) {
            state(st);
            lastApplied = st.elapsed;
        };
        real.Subscribe(std::move(handlers));
    }
    bool IsHost() const override { return real.IsHost(); }
    bool Started() const override { return real.Started(); }
    int Players() const override { return real.Players(); }
    const records::LobbyMsg* Lobby() const override { return real.Lobby(); }
    std::string MyUserId() const override { return real.MyUserId(); }
    void SendStart(const records::StartMsg& start) override { real.SendStart(start); }
    void Send(int op, const std::string& payloadJson) override {
        real.Send(op, payloadJson);
        payloadBytes += 4 * ((static_cast<long long>(payloadJson.size()) + 2) / 3);
        if (op != online::MatchService::OpState) return;
        if (auto st = records::ReadStateText(payloadJson))
            std::fprintf(out, "S %.9g %.6f\n", st->elapsed, Stamp());
    }
    void Leave() override { real.Leave(); }

  private:
    battle::OnlineMatchLink real;
    std::FILE* out;
};

struct Peer {
    Peer(bool host, fs::path folder, double seconds, std::FILE* out)
        : host(host), folder(std::move(folder)), seconds(seconds), out(out) {}
    bool host;
    fs::path folder;
    double seconds;
    std::FILE* out;
    engine::KeyValueStore store;
    progression::SaveData save{store};
    online::ServerConfig client = online::ServerConfig::Build();
    std::unique_ptr<online::OnlineServices> net;
    online::MatchService match;
    NotingLink link{match, out};
    battle::NullBattleView view;
    engine::SeededRandom random{27};
    battle::GameController game{save, view, random, battle::BattleClock::Engine()};
    std::optional<std::string> failure;

    // One frame of the game's loop; false once the wall clock ran past `deadline`.
    Clock::time_point last = Clock::now();
    void Frame() {
        std::this_thread::sleep_until(last + std::chrono::microseconds(16667));
        const auto now = Clock::now();
        const float dt = std::min(0.1f, std::chrono::duration<float>(now - last).count());
        last = now;
        engine::Time().Advance(dt);
        engine::Routines().Tick();
        engine::net::MainNetwork().Poll();
        game.Update(dt);
        match.Update();
        net->Update();
    }
    bool Until(const std::function<bool()>& done, double limit) {
        const auto end = Clock::now() + std::chrono::duration<double>(limit);
        while (!failure && !done()) {
            if (Clock::now() > end) return false;
            Frame();
        }
        return !failure;
    }

    bool SignIn(const std::string& url, const std::string& key) {
        std::string error;
        if (!client.SetServerUrl(url, error)) return Fail(error);
        client.ServerKey = key;
        net = std::make_unique<online::OnlineServices>(save, store, client);
        match.Net = &net->Client;
        std::optional<engine::net::HttpReply> reply;
        engine::net::HttpRequest auth;
        auth.method = "POST";
        auth.url = client.BaseUrl() + "/v2/account/authenticate/device?create=true";
        auth.headers = {{"Content-Type", "application/json"}, {"Authorization", client.Basic()}};
        auth.body = std::string(R"({"id":"netlab-bench-)") + (host ? "host" : "guest") + R"(-device"})";
        engine::net::Send(std::move(auth), [&](engine::net::HttpReply answer) { reply = std::move(answer); });
        if (!Until([&] { return reply.has_value(); }, 60)) return Fail("no answer to the sign-in");
        auto session = records::FromJsonText<records::Session>(reply->body);
        if (!session || session->token.empty()) return Fail("sign-in refused: " + reply->body);
        net->Client.Keep(*session);
        return true;
    }
    bool Fail(const std::string& why) {
        failure = why;
        return false;
    }
    online::MatchService::FailFn Failed() {
        return [this](const std::string& error) { failure = error; };
    }

    bool IntoBattle() {
        game.Init(&link);
        if (host) {
            match.CreateRoom(Failed());
            if (!Until([&] { return match.Lobby().has_value(); }, 60)) return Fail("no room");
            std::ofstream(folder / "code.part") << match.Lobby()->code;
            fs::rename(folder / "code.part", folder / "code");
            if (!Until([&] { return match.Players() == 2; }, 120)) return Fail("nobody joined");
            game.HostStartMatch();
        } else {
            if (!Until([&] { return fs::exists(folder / "code"); }, 120)) return Fail("no room code");
            std::string code;
            std::ifstream(folder / "code") >> code;
            match.JoinRoom(code, Failed());
        }
        return Until([&] { return game.State == battle::GameState::Playing; }, 120) || Fail("no battle");
    }

    // The guest taps a march a second, from its strongest sector to a neighbour (its own when it can,
    // so the battle it measures stays the same), and waits for the snapshot that carries it.
    struct Pending {
        double sent;
        int from, to;
        std::set<int> before;  // the real marches on that road already
    };
    std::optional<Pending> Tap() {
        battle::Sector* from = nullptr;
        for (battle::Sector& s : game.Map.Sectors)
            if (s.Owner == game.Me && s.Troops >= 4 && (!from || s.Troops > from->Troops)) from = &s;
        if (!from || from->Neighbors.empty()) return std::nullopt;
        battle::Sector* to = from->Neighbors.front();
        for (battle::Sector* n : from->Neighbors)
            if (n->Owner == game.Me) to = n;
        Pending p{Stamp(), from->Id, to->Id, RealMarches(from->Id, to->Id)};
        game.DropOn(*from, to);
        if (RealMarches(p.from, p.to).size() == p.before.size() && !Provisional(p.from, p.to))
            return std::nullopt;
        return p;
    }
    std::set<int> RealMarches(int from, int to) const {
        std::set<int> ids;
        for (const battle::March& m : game.Marches())
            if (!m.Provisional && m.Owner == game.Me && m.From->Id == from && m.To->Id == to)
                ids.insert(m.Id);
        return ids;
    }
    bool Provisional(int from, int to) const {
        for (const battle::March& m : game.Marches())
            if (m.Provisional && m.From->Id == from && m.To->Id == to) return true;
        return false;
    }

    void Play() {
        const double began = Stamp();
        const auto bytes = LinkBytes();
        link.payloadBytes = 0;
        double nextTap = began + 1;
        std::vector<Pending> pending;
        game.SetSendPercent(25);
        while (!failure && Stamp() - began < seconds && game.State == battle::GameState::Playing) {
            Frame();
            if (host) continue;
            const double now = Stamp();
            if (link.lastApplied) std::fprintf(out, "F %.6f %.9g\n", now, *link.lastApplied);
            for (auto it = pending.begin(); it != pending.end();) {
                if (RealMarches(it->from, it->to) != it->before) {
                    std::fprintf(out, "C %.6f\n", now - it->sent);
                } else if (now - it->sent > 5) {
                    std::fprintf(out, "X\n");
                } else {
                    ++it;
                    continue;
                }
                it = pending.erase(it);
            }
            if (now >= nextTap && pending.empty()) {
                nextTap = now + 1;
                if (auto p = Tap()) pending.push_back(*p);
            }
        }
        const auto after = LinkBytes();
        std::fprintf(out, "B %lld %lld %.3f %lld\n", after.first - bytes.first, after.second - bytes.second,
                     Stamp() - began, link.payloadBytes);
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fprintf(stderr, "usage: %s host|guest URL SERVER_KEY FOLDER SECONDS\n", argv[0]);
        return 2;
    }
    engine::Log::SetQuiet(true);
    const bool host = std::string(argv[1]) == "host";
    const fs::path folder = argv[4];
    std::FILE* out = std::fopen((folder / (std::string(argv[1]) + ".txt")).c_str(), "w");
    if (!out) return 2;
    auto peer = std::make_unique<Peer>(host, folder, std::stod(argv[5]), out);
    if (peer->SignIn(argv[2], argv[3]) && peer->IntoBattle()) peer->Play();
    // The host stays a moment, so that the guest's window closes under a running battle.
    if (host && !peer->failure) peer->Until([] { return false; }, 3);
    peer->match.Leave();
    peer->Until([] { return false; }, 0.5);
    std::fclose(out);
    if (peer->failure) std::fprintf(stderr, "%s: %s\n", argv[1], peer->failure->c_str());
    return peer->failure ? 1 : 0;
}
