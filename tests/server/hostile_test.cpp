// What a signed-in player with a hostile client can send, and what the server must survive: nesting that
// would recurse the stack away, room codes drawn until none is left, and quantities that would keep the
// database busy for minutes.
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <set>
#include <thread>

#include "engine/base64.h"
#include "progression/campaign_pay.h"
#include "raw_web_socket.h"
#include "server/relay/rooms.h"
#include "social_fixture.h"

namespace servertest {
namespace {

using engine::Json;

std::string Nested(int depth) {
    return std::string(depth, '[') + std::string(depth, ']');
}

class HostileTest : public SocialTest {
  protected:
    Player player;
    void SetUp() override {
        SocialTest::SetUp();
        player = NewPlayer("Mallory");
    }
    bool Healthy() { return client->Get("/healthcheck", "").status == 200; }
    // Writes a stored save the way an older server could have kept it.
    void StoreRawSave(const std::string& userId, const std::string& data) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open((config.data / "brakmoor.db").c_str(), &db), SQLITE_OK);
        sqlite3_busy_timeout(db, 5000);
        sqlite3_stmt* update = nullptr;
        sqlite3_prepare_v2(db, "UPDATE saves SET data = ? WHERE user_id = ?", -1, &update, nullptr);
        sqlite3_bind_text(update, 1, data.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(update, 2, userId.c_str(), -1, SQLITE_TRANSIENT);
        EXPECT_EQ(sqlite3_step(update), SQLITE_DONE);
        sqlite3_finalize(update);
        sqlite3_close(db);
    }
};

TEST_F(HostileTest, DeepNestingIsRefusedWhereverItArrives) {
    const std::string deep = Nested(50'000);
    struct Case {
        const char* function;
        std::string payload;
    } cases[] = {
        {"submit_run", Json{{"name", "Mallory"}, {"total_points", 1}, {"holdings", deep}}.dump()},
        {"save_progress", Json{{"data", R"({"level":1,"totalPoints":1,"x":)" + deep + "}"}}.dump()},
        {"register_profile", R"({"name":"Mallory","x":)" + deep + "}"},
        {"market_list", R"({"asset":"relic_1","x":)" + deep + "}"},
    };
    for (const Case& c : cases) {
        Reply reply = Rpc(player.token, c.function, c.payload);
        EXPECT_EQ(reply.status, 400) << c.function;
        EXPECT_TRUE(Healthy()) << c.function;
    }
    // The RPC wrapping itself, and the socket's envelopes.
    EXPECT_EQ(client->Post("/v2/rpc/season_info", deep, Bearer(player.token)).status, 400);
    auto socket = Connect(player);
    socket->Send(R"({"cid":"1","ping":)" + Nested(30'000) + "}");  // under the message limit
    EXPECT_NE(socket->Receive().value_or("").find("Messages must be JSON objects"), std::string::npos);
    socket->Send(R"({"cid":"2","ping":{}})");
    EXPECT_NE(socket->Receive().value_or("").find("pong"), std::string::npos);
    // Nesting the game's own records could use still passes.
    Json modest = Json::array();
    for (int i = 0; i < 40; ++i) modest = Json::array({modest});
    Save(player, {10, 10, 1, Json{{"nested", modest}}});
}

TEST_F(HostileTest, AStoredSaveTooDeepToWriteIsUnreadableNotDumped) {
    Save(player, {10, 10, 1, Json{{"relics", Json::array({1, 1})}}});
    StoreRawSave(player.id, R"({"level":1,"points":10,"totalPoints":10,"relics":[1,1],"x":)" +
                                Nested(50'000) + "}");
    EXPECT_EQ(Refusal(player, "market_list", {{"asset", "relic_1"}, {"price", 5}, {"qty", 1}}),
              "You do not have this item");
    Call(player, "inbox_claim");
    EXPECT_TRUE(Healthy());
    // The player's next honest upload replaces it.
    Save(player, {10, 10, 1, Json{{"relics", Json::array({1, 1})}}});
    Call(player, "market_list", {{"asset", "relic_1"}, {"price", 5}, {"qty", 1}});
}

TEST_F(HostileTest, APlayerHoldsOneOpenRoom) {
    server::RoomHub& hub = server->Social().Rooms();
    for (int i = 0; i < 5; ++i) Call(player, "room_create");
    EXPECT_EQ(hub.RoomCount(), 1u);
    // Opening another room also gives up the seat in the first one.
    Player friendly = NewPlayer("Friendly");
    std::string first = Call(player, "room_create")["match_id"];
    auto mine = Connect(player), theirs = Connect(friendly);
    for (auto* socket : {mine.get(), theirs.get()}) {
        socket->Send(Json{{"cid", "1"}, {"match_join", {{"match_id", first}}}}.dump());
        ASSERT_TRUE(socket->Receive());
    }
    Call(player, "room_create");
    EXPECT_EQ(hub.RoomCount(), 2u);
    std::string lastLobby;
    while (auto text = theirs->Receive(std::chrono::milliseconds(500))) lastLobby = *text;
    Json data = engine::ParseObject(lastLobby).value_or(Json::object())["match_data"];
    Json lobby = engine::ParseObject(engine::Base64Decode(data.value("data", "")).value_or("{}")).value_or(Json());
    ASSERT_EQ(lobby["seats"].size(), 1u) << lastLobby;
    EXPECT_EQ(lobby["seats"][0]["user_id"], friendly.id);
}

TEST_F(HostileTest, RoomCallsAreRateLimitedPerPlayer) {
    Player other = NewPlayer("Other");
    int served = 0;
    for (int i = 0; i < 40; ++i)
        served += Rpc(player.token, i % 2 ? "room_find" : "room_quick", R"({"code":"123456"})").status != 429;
    EXPECT_EQ(served, 10);
    EXPECT_EQ(Refusal(player, "room_create", Json::object()), "Too many room requests, please wait a moment");
    Call(other, "room_create");
    clock.Advance(30);
    Call(player, "room_create");
}

// Private room codes have six digits: guessing them takes many accounts, which one client address
// may not make, and many tries, which one client address may not either, whoever it signs in as.
TEST_F(HostileTest, OneAddressMakesOnlySoManyAccountsAndTriesOnlySoManyRoomCodes) {
    StopServer();
    const server::ServerConfig defaults;
    config.device_signups_per_address_hour = defaults.device_signups_per_address_hour;
    StartServer();
    std::vector<std::string> tokens;
    for (int i = 0; i < 50; ++i) {
        Reply reply = AuthDevice("guessing-device-" + std::to_string(i));
        if (reply.status == 200)
            tokens.push_back(records::FromJsonText<records::Session>(reply.body).value_or(records::Session{}).token);
        else
            EXPECT_EQ(reply.status, 429) << reply.body;
    }
    EXPECT_LE(tokens.size(), static_cast<size_t>(defaults.device_signups_per_address_hour));
    EXPECT_GE(tokens.size(), 10u);
    int served = 0;
    for (int guess = 0; guess < 500; ++guess)
        served += Rpc(tokens[guess % tokens.size()], "room_find",
                      Json{{"code", std::to_string(100000 + guess)}}.dump())
                      .status != 429;
    EXPECT_LE(served, defaults.room_finds_per_address_minute);
    // The accounts already made still sign in.
    EXPECT_EQ(AuthDevice("guessing-device-0").status, 200);
}

TEST_F(HostileTest, AQuietSocketKeepsItsPlayerOnlineUntilItCloses) {
    Player watcher = NewPlayer("Watcher");
    auto socket = Connect(player);
    ASSERT_TRUE(socket->WaitClosed(std::chrono::milliseconds(200)) == false);
    clock.Advance(10 * 60);  // no request and no message for ten minutes
    EXPECT_EQ(Call(watcher, "season_info")["online"], 2);
    socket->Close();
    // The server hears of the close in its own time, and until then the open socket counts: six minutes
    // on, only a closed one has let its player go.
    const std::int64_t later = engine::UnixSeconds(clock.Now()) + 6 * 60;
    for (int i = 0; i < 3000 && server->Online().IsOnline(player.id, later); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    clock.Advance(6 * 60);
    EXPECT_EQ(Call(watcher, "season_info")["online"], 1);
}

// A campaign played as fast and as luckily as the game allows: the top points multiplier, every
// sector taken, the Warlord beaten from the level its lair appears, and every Rally Call dropping a shard
// and an item. The phone's save after each battle, as the game would upload it.
class LuckyCampaign {
  public:
    using Pay = progression::CampaignPay;
    static constexpr int Mult = 2;

    explicit LuckyCampaign(int level) { save_ = Json{{"level", level}, {"points", 0}, {"totalPoints", 0}}; }

    // One battle of `seconds` with `rallies` Rally Calls; returns its length.
    int Battle(int seconds, int rallies, bool victory) {
        int level = save_["level"];
        int captures = 30 * Pay::CapturePoints + 2 * Pay::CastleCapturePoints + 3 * Pay::CoreCapturePoints;
        Earn(Mult * captures + Mult * 6 * Pay::DefendPoints);
        if (level >= Pay::LairFromLevel) {
            Earn(Mult * (Pay::CapturePoints + Pay::LairPoints + Pay::LairPointsPerLevel * level));
            Drop("heroShards", 12);
            Drop(level % 2 ? "banners" : "relics", level % 2 ? 8 : 12);
        }
        for (int r = 0; r < rallies; ++r) {
            Earn(Mult * 38);  // the top advert multiplier, 37.5 rounded to even
            Drop("heroShards", 12);
            Drop("relics", 12);
        }
        if (victory) {
            Earn(Mult * (Pay::VictoryPointsPerLevel * level + Pay::VictoryPoints));
            Drop("banners", 8);
            if (level >= Pay::VictoryShardFromLevel) Drop("heroShards", 12);
            save_["level"] = level + 1;
        }
        return seconds;
    }
    const Json& Save() const { return save_; }

  private:
    void Earn(int points) {
        save_["points"] = save_["points"].get<std::int64_t>() + points;
        save_["totalPoints"] = save_["totalPoints"].get<std::int64_t>() + points;
    }
    void Drop(const char* list, int length) {
        if (!save_.contains(list)) save_[list] = Json(std::vector<int>(length, 0));
        Json& counts = save_[list];
        counts[drops_ % length] = counts[drops_ % length].get<int>() + 1;
        ++drops_;
    }
    Json save_;
    int drops_ = 0;
};

TEST_F(HostileTest, HonestCampaignsAreNeverRefused) {
    auto upload = [&](const Player& p, const Json& save) {
        return Rpc(p.token, "save_progress", Json{{"data", save.dump()}}.dump());
    };
    // Synced after every battle: quick wins, long battles with Rally Calls, defeats, and a sync that
    // arrives the moment the stored save did.
    LuckyCampaign online(1);
    ASSERT_EQ(upload(player, online.Save()).status, 200);
    for (int battle = 0; battle < 300; ++battle) {
        const int seconds = battle % 7 == 0 ? 0 : 12 + (battle * 37) % 180;
        clock.Advance(online.Battle(seconds, seconds / 30, battle % 5 != 4));
        Reply reply = upload(player, online.Save());
        ASSERT_EQ(reply.status, 200) << "battle " << battle << ": " << reply.body;
    }
    // A month offline, two hours of play a day, then one sync.
    Player away = NewPlayer("Away");
    LuckyCampaign offline(3);
    ASSERT_EQ(upload(away, offline.Save()).status, 200);
    for (int day = 0; day < 30; ++day) {
        int played = 0;
        while (played < 2 * 3600) played += offline.Battle(40, 1, true);
        clock.Advance(86400);
    }
    SignInAgain(away);
    Reply reply = upload(away, offline.Save());
    EXPECT_EQ(reply.status, 200) << reply.body;
    EXPECT_EQ(CloudSave(away)["level"], offline.Save()["level"]);
}

TEST_F(HostileTest, AnUploadClaimsNoMoreThanItsPlayCouldBring) {
    Save(player, {500, 500, 3, Json::object()});
    clock.Advance(400);
    // One point more, and every shard and banner a flood of them.
    Json minted{{"level", 3}, {"points", 501}, {"totalPoints", 501},
                {"heroShards", std::vector<int>(12, 500)}, {"banners", std::vector<int>(8, 99)}};
    Reply loot = Rpc(player.token, "save_progress", Json{{"data", minted.dump()}}.dump());
    EXPECT_EQ(loot.status, 400);
    EXPECT_EQ(loot.Json()["refusal"], records::RefusalProgressBehind) << loot.body;
    EXPECT_EQ(Refusal(player, "market_list", {{"asset", "shard_0"}, {"price", 5}, {"qty", 400}}),
              "You do not have this item");
    // Hundreds of levels and millions of points in minutes.
    for (const Json& jump : {Json{{"level", 900}, {"points", 600}, {"totalPoints", 600}},
                             Json{{"level", 4}, {"points", 2'000'000}, {"totalPoints", 2'000'000}}}) {
        Reply reply = Rpc(player.token, "save_progress", Json{{"data", jump.dump()}}.dump());
        EXPECT_EQ(reply.status, 400) << jump.dump();
        EXPECT_EQ(reply.Message(),
                  "save claims more levels, points or loot than the play since the last save can bring");
    }
    Json kept = CloudSave(player);
    EXPECT_EQ(kept["level"], 3);
    EXPECT_EQ(kept["totalPoints"], 500);
}

// 32 sockets (8 senders of 4) sending masked empty pongs as fast as the socket takes them, reconnecting whenever the
// server closes one, on a server of two threads; honest players' realtime answers are timed meanwhile.
// The goal is a few milliseconds; the bounds here are generous, for a loaded machine.
TEST_F(HostileTest, AFloodOfCheapFramesDoesNotStarveOtherSockets) {
    StopServer();
    config.threads = 2;
    StartServer();
    std::vector<std::string> flooderTokens;
    for (int i = 0; i < 32; ++i) flooderTokens.push_back(NewDeviceSession("flooding-device-" + std::to_string(i)).token);
    std::string pongs;
    while (pongs.size() < 60 * 1024) pongs += Frame(10, "");
    std::atomic<bool> done{false};
    std::atomic<int> closedByServer{0};
    std::vector<std::thread> flooders;
    for (int t = 0; t < 8; ++t) {
        flooders.emplace_back([&, t] {
            std::vector<std::unique_ptr<RawSocket>> sockets;
            for (int i = 0; i < 4; ++i) sockets.push_back(std::make_unique<RawSocket>(port, flooderTokens[t * 4 + i]));
            while (!done) {
                for (auto& socket : sockets) {
                    if (socket->WriteSome(pongs)) continue;
                    ++closedByServer;
                    socket = std::make_unique<RawSocket>(port, flooderTokens[&socket - sockets.data() + t * 4]);
                }
            }
        });
    }
    std::vector<std::unique_ptr<WsClient>> honest;
    for (int i = 0; i < 4; ++i) honest.push_back(Connect(NewPlayer("Honest " + std::to_string(i))));
    std::vector<double> answers;  // milliseconds
    int missing = 0;
    for (int round = 0; round < 40; ++round) {
        for (size_t i = 0; i < honest.size(); ++i) {
            auto sent = std::chrono::steady_clock::now();
            honest[i]->Send(Json{{"cid", std::to_string(round)}, {"ping", Json::object()}}.dump());
            if (!honest[i]->Receive(std::chrono::seconds(10))) {
                ++missing;
                continue;
            }
            answers.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - sent).count());
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(60));  // within the honest message rate
    }
    done = true;
    for (auto& flooder : flooders) flooder.join();
    ASSERT_FALSE(answers.empty());
    std::sort(answers.begin(), answers.end());
    double median = answers[answers.size() / 2], p90 = answers[answers.size() * 9 / 10];
    std::printf("honest answers under a flood of cheap frames: median %.2f ms, p90 %.2f ms, max %.2f ms, "
                "%d missing, %d flooding sockets closed\n",
                median, p90, answers.back(), missing, closedByServer.load());
    EXPECT_EQ(missing, 0);
    EXPECT_LT(median, 20);
    EXPECT_LT(p90, 80);
    EXPECT_GT(closedByServer, 0) << "a socket that keeps exceeding its budget is closed";
    EXPECT_TRUE(Healthy());
}

// A run's figures and holdings feed the boards: only what a save can hold is taken, so no row is heavy
// to value and no networth wraps around.
TEST_F(HostileTest, ARunHoldsOnlyWhatASaveCan) {
    const std::int64_t huge = std::int64_t{1} << 62;
    std::string zeros = R"({"banner_1":[0)";
    for (int i = 1; i < 440'000; ++i) zeros += ",0";
    zeros += "]}";
    struct Case {
        const char* name;
        std::string payload;
    } cases[] = {
        {"a list where a count goes", Json{{"total_points", 5}, {"holdings", zeros}}.dump()},
        {"a count beyond any save", Json{{"points_held", huge}, {"holdings", Json{{"banner_1", huge}}.dump()}}.dump()},
        {"points held beyond any save", Json{{"points_held", huge}}.dump()},
        {"lifetime points beyond 64 bits", R"({"total_points":9223372036854775808})"},
        {"a fraction of a point", R"({"total_points":1.5})"},
        {"a negative level", R"({"level":-1})"},
    };
    for (const Case& c : cases) {
        Reply reply = Rpc(player.token, "submit_run", c.payload);
        EXPECT_EQ(reply.status, 400) << c.name << ": " << reply.body;
    }
    // The largest a save holds still counts, and sums stay whole.
    const std::int64_t largest = 2'147'483'647;
    Call(player, "submit_run",
         {{"total_points", largest}, {"points_held", largest},
          {"holdings", Json{{"banner_1", largest}, {"relic_2", largest}}.dump()}});
    Json board = Call(player, "get_leaderboard", {{"board", "networth"}, {"view", "top"}});
    ASSERT_EQ(board["records"].size(), 1u) << board.dump();
    EXPECT_GE(board["records"][0]["score"].get<std::int64_t>(), largest);
    EXPECT_GE(board["records"][0]["sub"].get<std::int64_t>(), 0);
    // Holdings are parsed once per text, and a new run's are read again.
    Call(player, "submit_run", {{"total_points", largest}, {"points_held", 7}, {"holdings", "{}"}});
    board = Call(player, "get_leaderboard", {{"board", "networth"}, {"view", "top"}});
    EXPECT_EQ(board["records"][0]["score"], 7);
}

// Names that show as nothing, hide a character, or copy another's with a space or look-alike letters.
TEST_F(HostileTest, NamesMustShowALetterAndCannotPassForAnother) {
    const char* blank[] = {"\u00A0\u00A0", "\u3000", "\u2800\u2800", "\u115F", "\u1160", "\uFFA0", "\u2000",
                           "\u3164", "Ma\u034Fllory", "Mal\uFE0Flory", "Mall\u17B4ory", "Mal\u200Dlory"};
    for (const char* name : blank)
        EXPECT_EQ(Rpc(player.token, "register_profile", Json{{"name", name}}.dump()).status, 400) << name;
    Player other = NewPlayer("Other");
    const char* copies[] = {"Mallory\u00A0", "\u3000Mallory", "\u041C\u0430ll\u043Er\u0443", "MALLORY", "Ma11ory"};
    for (const char* name : copies)
        EXPECT_EQ(Call(other, "register_profile", {{"name", name}})["name_taken"], true) << name;
    for (const char* name : {"Red Fox", "\u674E\u5C0F\u9F8D", "\u00D6sel 7"})
        EXPECT_EQ(Call(other, "register_profile", {{"name", name}})["name_taken"], false) << name;
}

TEST(CrowdedRooms, DrawingACodeGivesUpWhenNoneIsFree) {
    TestClock clock;
    server::RoomHub hub(clock, 1);  // ten codes
    std::set<std::string> codes;
    int refused = 0;
    for (int i = 0; i < 40; ++i) {
        auto room = hub.Create("player" + std::to_string(i));
        if (room.Ok()) {
            codes.insert(room.Value().code);
            continue;
        }
        EXPECT_EQ(room.Error().code, server::Code::Unavailable);
        ++refused;
    }
    EXPECT_LE(codes.size(), 10u);
    EXPECT_EQ(hub.RoomCount(), codes.size());
    EXPECT_GE(refused, 30);
    if (codes.size() == 10) {
        EXPECT_FALSE(hub.Quick("late").Ok());
    }
}

}  // namespace
}  // namespace servertest
