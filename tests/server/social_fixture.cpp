/*
 * Adds named players to the running server and wraps the RPCs made in their names. NewPlayer signs
 * in a new device and registers a profile, and the Player it returns carries the token the other
 * helpers send. The helpers check the reply with EXPECT, so an unexpected status is reported but
 * the test runs on with whatever came back.
 */
#include "social_fixture.h"

namespace servertest {

void SocialTest::SetUp() {
    ServerTest::SetUp();
    config.session_lifetime = 30 * 86400;  // tests move their clock across days
    StartServer();
}

Player SocialTest::NewPlayer(const std::string& name) {
    // The counter keeps devices apart when a test uses a name twice: "ann" gives device-ann-1,
    // then device-ann-2.
    std::string device = "device-" + name + "-" + std::to_string(++devices_);
    records::Session session = NewDeviceSession(device);
    Player player{session.token, Account(session.token).Json()["user"].value("id", ""), name, device};
    EXPECT_EQ(Rpc(player.token, "register_profile", engine::Json{{"name", name}}.dump()).status, 200);
    return player;
}

void SocialTest::SignInAgain(Player& player) {
    // With create false the request asks for the account the device already has, so only the token
    // is replaced.
    Reply reply = AuthDevice(player.device, false);
    EXPECT_EQ(reply.status, 200) << reply.body;
    player.token = records::FromJsonText<records::Session>(reply.body).value_or(records::Session{}).token;
}

void SocialTest::Save(const Player& player, const SaveFacts& facts) {
    engine::Json save{{"level", facts.level}, {"points", facts.points}, {"totalPoints", facts.totalPoints}};
    // Copied last, so an extra field named "level" would replace facts.level.
    for (auto it = facts.extra.begin(); it != facts.extra.end(); ++it) save[it.key()] = it.value();
    // The save is a JSON string inside the payload, which Rpc quotes once more; CloudSave undoes
    // the inner layer when reading back.
    Reply reply = Rpc(player.token, "save_progress", engine::Json{{"data", save.dump()}}.dump());
    EXPECT_EQ(reply.status, 200) << reply.body;
}

void SocialTest::Submit(const Player& player, std::int64_t totalPoints, std::int64_t cores, int level,
                        std::int64_t pointsHeld, const std::string& holdings) {
    // Filled by position: pointsHeld is third here but fifth among the parameters.
    records::RunPayload run{player.name, totalPoints, pointsHeld, cores, level, holdings};
    Reply reply = Rpc(player.token, "submit_run", records::ToJsonText(run));
    EXPECT_EQ(reply.status, 200) << reply.body;
}

engine::Json SocialTest::Call(const Player& player, const std::string& id, const engine::Json& payload) {
    Reply reply = Rpc(player.token, id, payload.dump());
    EXPECT_EQ(reply.status, 200) << id << ": " << reply.body;
    return Payload(reply);
}

std::string SocialTest::Refusal(const Player& player, const std::string& id, const engine::Json& payload) {
    Reply reply = Rpc(player.token, id, payload.dump());
    EXPECT_GE(reply.status, 400) << id << ": " << reply.body;
    return reply.Message();
}

engine::Json SocialTest::CloudSave(const Player& player) {
    std::string data = Call(player, "load_progress").value("data", "");
    return engine::ParseObject(data).value_or(engine::Json::object());
}

std::unique_ptr<WsClient> SocialTest::Connect(const Player& player) {
    auto socket = std::make_unique<WsClient>();
    EXPECT_TRUE(socket->Connect(port, "/ws?lang=en&status=false&format=json&token=" + player.token));
    return socket;
}

}  // namespace servertest
