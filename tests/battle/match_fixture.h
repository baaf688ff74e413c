#pragma once
// An online battle at unit level: the controller talks to a match link the test plays, which keeps
// what was sent and delivers the room's messages the test makes up.
#include <string>
#include <vector>

#include "battle_fixture.h"
#include "records/json_io.h"

namespace battle_test {

class TestMatchLink : public MatchLink {
  public:
    struct Sent {
        int op;
        std::string json;
    };

    Handlers on;
    std::optional<records::LobbyMsg> lobby;
    std::string me;
    std::vector<Sent> sent;
    std::vector<records::StartMsg> starts;
    int leaves = 0;

    void Subscribe(Handlers handlers) override { on = std::move(handlers); }
    bool IsHost() const override { return lobby && !me.empty() && lobby->host == me; }
    bool Started() const override { return lobby && lobby->started; }
    int Players() const override { return lobby ? static_cast<int>(lobby->seats.size()) : 0; }
    const records::LobbyMsg* Lobby() const override { return lobby ? &*lobby : nullptr; }
    std::string MyUserId() const override { return me; }
    void SendStart(const records::StartMsg& start) override { starts.push_back(start); }
    void Send(int op, const std::string& json) override { sent.push_back({op, json}); }
    void Leave() override {
        ++leaves;
        lobby.reset();
    }

    // The last message sent with `op`, read back as its record.
    template <typename Record>
    std::optional<Record> Last(int op) const {
        for (auto it = sent.rbegin(); it != sent.rend(); ++it)
            if (it->op == op) return records::FromJsonText<Record>(it->json);
        return std::nullopt;
    }
    int Count(int op) const {
        int n = 0;
        for (const Sent& s : sent) n += s.op == op;
        return n;
    }
};

// A room of seated users "u0", "u1", ... with "u0" hosting; `me` is this device's user.
class MatchTest : public BattleTest {
  protected:
    TestMatchLink link;

    void Seat(int seats, const std::string& me, int startedAway = -1) {
        records::LobbyMsg lobby;
        lobby.code = "123456";
        lobby.host = "u0";
        for (int i = 0; i < seats; ++i)
            lobby.seats.push_back({"u" + std::to_string(i), "Cmdr" + std::to_string(i), i == startedAway});
        link.lobby = lobby;
        link.me = me;
    }

    // Seats the room, lets the host build the start and delivers it to this device, as the relay does.
    void StartOn(int seats, const std::string& me) {
        game.Init(&link);
        Seat(seats, me);
        link.me = "u0";
        game.HostStartMatch();
        ASSERT_EQ(link.starts.size(), 1u);
        link.me = me;
        link.lobby->started = true;
        link.on.Start(link.starts.back());
        view.Clear();
    }

    // The start of a match on a hand-made island.
    records::StartMsg StartFor(const GameMap& island, int seats) {
        records::StartMsg start;
        start.level = GameController::MatchLevel;
        start.map = island.ToLayout();
        for (int i = 0; i < seats; ++i) {
            start.users.push_back("u" + std::to_string(i));
            start.sides.push_back(Index(GameController::Sides4[i]));
            start.names.push_back("Cmdr" + std::to_string(i));
        }
        return start;
    }

    void StartOnIsland(GameMap island, int seats, const std::string& me) {
        game.Init(&link);
        Seat(seats, me);
        link.lobby->started = true;
        link.on.Start(StartFor(island, seats));
        view.Clear();
    }
};

}  // namespace battle_test
