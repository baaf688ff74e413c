#pragma once
// The server on loopback with named players who save progress and submit runs, for the leaderboard,
// friends, Market and room tests.
#include <memory>
#include <string>

#include "server_fixture.h"
#include "ws_client.h"

namespace servertest {

struct Player {
    std::string token;
    std::string id;
    std::string name;
    std::string device;
};

// What a test wants a player's cloud save to hold; the rest of the save keeps its defaults.
struct SaveFacts {
    int points = 0;
    int totalPoints = 0;
    int level = 1;
    engine::Json extra = engine::Json::object();  // further save fields, e.g. {"heroShards": [...]}
};

class SocialTest : public ServerTest {
  protected:
    void SetUp() override;

    Player NewPlayer(const std::string& name);
    // A fresh session for the player, after the clock has moved past its token's lifetime.
    void SignInAgain(Player& player);
    void Save(const Player& player, const SaveFacts& facts);
    void Submit(const Player& player, std::int64_t totalPoints, std::int64_t cores, int level,
                std::int64_t pointsHeld = 0, const std::string& holdings = "{}");
    // The function's reply payload; EXPECTs success.
    engine::Json Call(const Player& player, const std::string& id,
                      const engine::Json& payload = engine::Json::object());
    // The refusal's message; EXPECTs failure.
    std::string Refusal(const Player& player, const std::string& id, const engine::Json& payload);
    engine::Json CloudSave(const Player& player);
    void Housekeep() { server->Social().Housekeep(); }
    // A socket of the player's session.
    std::unique_ptr<WsClient> Connect(const Player& player);

  private:
    int devices_ = 0;
};

}  // namespace servertest
