// Rooms across nodes: real brakmoor-server processes that meet in a private Redis, a host on one node
// and guests on another, and nodes that die under them.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include "engine/regex.h"
#include "server/relay/node_bus.h"
#include "server/room_client.h"
#include "server/server_fixture.h"
#include "support/private_redis.h"
#include "support/test_folder.h"
#include "support/wall_clock_wait.h"

namespace servertest {
namespace {

namespace fs = std::filesystem;
using test_support::PrivateRedis;

const char* const kOwnerGone = "The room's server stopped";

struct NodePlayer {
    std::string token;
    std::string id;
};

// One node as its own process, as a load balancer would see it.
class ServerNode {
  public:
    ServerNode(const std::string& name, const fs::path& folder) : name_(name), log_(folder / (name + ".log")) {
        fs::create_directories(folder / name);
        fs::remove(log_);  // a node started again under its name must not be read from its old log
        std::string data = (folder / name).string(), log = log_.string(), redis = PrivateRedis::Get().Url();
        pid_ = fork();
        if (pid_ == 0) {
            int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(out, 1);
            dup2(out, 2);
            execl(BRAKMOOR_SERVER, BRAKMOOR_SERVER, "--port", "0", "--threads", "2", "--data", data.c_str(),
                  "--redis", redis.c_str(), "--node", name.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        port_ = WaitListening();
        client_ = std::make_unique<Client>(port_);
    }
    ~ServerNode() { End(SIGTERM); }

    // As a crash: no goodbye to the other nodes.
    void Kill() { End(SIGKILL); }

    int Port() const { return port_; }
    std::string Log() const {
        std::ifstream in(log_);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    NodePlayer NewPlayer() {
        static int devices = 0;
        std::string device = "node-test-device-" + std::to_string(getpid()) + "-" + std::to_string(++devices);
        Reply session = client_->Post("/v2/account/authenticate/device?create=true",
                                      engine::Json{{"id", device}}.dump(), Basic("defaultkey"));
        NodePlayer player{session.Json().value("token", ""), ""};
        player.id = client_->Get("/v2/account", Bearer(player.token)).Json()["user"].value("id", "");
        EXPECT_FALSE(player.id.empty()) << session.body;
        return player;
    }

    engine::Json Call(const NodePlayer& player, const std::string& function, const engine::Json& payload = engine::Json::object()) {
        Reply reply = client_->Post("/v2/rpc/" + function, engine::Json(payload.dump()).dump(), Bearer(player.token));
        EXPECT_EQ(reply.status, 200) << function << ": " << reply.body;
        return Payload(reply);
    }

    std::unique_ptr<WsClient> Connect(const NodePlayer& player) {
        auto socket = std::make_unique<WsClient>();
        EXPECT_TRUE(socket->Connect(port_, "/ws?lang=en&status=false&format=json&token=" + player.token));
        return socket;
    }

  private:
    int WaitListening() {
        std::regex listening("listening on 127\\.0\\.0\\.1:([0-9]+)");
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < giveUp) {
            std::ifstream in(log_);
            std::stringstream text;
            text << in.rdbuf();
            std::smatch match;
            std::string log = text.str();
            if (std::regex_search(log, match, listening)) return std::stoi(match[1]);
            if (waitpid(pid_, nullptr, WNOHANG) == pid_) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ADD_FAILURE() << "node " << name_ << " did not start";
        return 0;
    }

    void End(int signal) {
        if (pid_ <= 0) return;
        kill(pid_, signal);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

    std::string name_;
    fs::path log_;
    pid_t pid_ = -1;
    int port_ = 0;
    std::unique_ptr<Client> client_;
};

// Every message on the nodes' bus as a subscriber of all their channels sees it, and a hand on it to play
// a node of its own.
class BusTap {
  public:
    BusTap() {
        auto subscribed = subscriber_.Command({"PSUBSCRIBE", kChannel + "*"});
        EXPECT_TRUE(subscribed && subscribed->kind == server::RedisReply::Kind::List);
        reader_ = std::thread([this] { Read(); });
    }
    ~BusTap() {
        stopping_ = true;
        subscriber_.Interrupt();
        reader_.join();
    }

    // The messages for each node since the last call, once Redis has handed on all published before.
    std::map<std::string, std::vector<std::string>> Since() {
        std::string mark = std::to_string(++marks_);
        Publish(kMarks, mark);
        EXPECT_TRUE(test_support::WaitFor(
            [&] {
                std::lock_guard guard(lock_);
                return lastMark_ == mark;
            },
            [] {}));
        std::lock_guard guard(lock_);
        return std::exchange(seen_, {});
    }
    // The same, once `node` has had at least `count` of them: for messages no client here waits for.
    std::map<std::string, std::vector<std::string>> Since(const std::string& node, size_t count) {
        EXPECT_TRUE(test_support::WaitFor(
            [&] {
                std::lock_guard guard(lock_);
                return seen_[node].size() >= count;
            },
            [] {}));
        return Since();
    }

    void Publish(const std::string& node, const std::string& message) {
        EXPECT_TRUE(commands_.Command({"PUBLISH", kChannel + node, message}));
    }
    void Command(const std::vector<std::string>& command) { EXPECT_TRUE(commands_.Command(command)); }

    // A bus message: each field as its length, a colon and its bytes.
    static std::string Message(std::initializer_list<std::string> fields) {
        std::string out;
        for (const std::string& field : fields) out += std::to_string(field.size()) + ":" + field;
        return out;
    }
    static std::string KindOf(const std::string& message) { return message.substr(0, 3); }

  private:
    inline static const std::string kChannel = "brakmoor:node:";
    inline static const std::string kMarks = "tap-marks";

    void Read() {
        while (!stopping_) {
            auto pushed = subscriber_.Receive();
            if (!pushed) return;
            if (pushed->kind != server::RedisReply::Kind::List || pushed->list.size() != 4) continue;
            std::string node = pushed->list[2].text.substr(kChannel.size());
            std::lock_guard guard(lock_);
            if (node == kMarks)
                lastMark_ = pushed->list[3].text;
            else
                seen_[node].push_back(pushed->list[3].text);
        }
    }

    const server::RedisAddress address_ = *server::ParseRedisUrl(PrivateRedis::Get().Url());
    server::RedisConnection subscriber_{address_};
    server::RedisConnection commands_{address_, std::chrono::seconds(5)};
    std::thread reader_;
    std::atomic<bool> stopping_{false};
    int marks_ = 0;
    std::mutex lock_;
    std::string lastMark_;
    std::map<std::string, std::vector<std::string>> seen_;
};

class RoomNodesTest : public ::testing::Test {
  protected:
    test_support::TestFolder folder;
    std::unique_ptr<ServerNode> a = std::make_unique<ServerNode>("a", folder);
    std::unique_ptr<ServerNode> b = std::make_unique<ServerNode>("b", folder);

    // A room opened on node A by the host, with the host's socket on A and the guests' on B, all seated.
    struct Table {
        std::string id;
        NodePlayer host;
        std::vector<NodePlayer> guests;
        std::unique_ptr<WsClient> hostSocket;
        std::vector<std::unique_ptr<WsClient>> guestSockets;
    };
    Table Seat(const std::vector<ServerNode*>& guestNodes) {
        Table t;
        t.host = a->NewPlayer();
        engine::Json room = a->Call(t.host, "room_create");
        t.id = room["match_id"];
        t.hostSocket = a->Connect(t.host);
        Join(*t.hostSocket, t.id);
        for (ServerNode* node : guestNodes) {
            t.guests.push_back(node->NewPlayer());
            EXPECT_EQ(node->Call(t.guests.back(), "room_find", {{"code", room["code"]}})["match_id"], t.id);
            t.guestSockets.push_back(node->Connect(t.guests.back()));
            engine::Json answer = Join(*t.guestSockets.back(), t.id, "9");
            EXPECT_EQ(answer["cid"], "9");
            EXPECT_EQ(answer["match"]["match_id"], t.id);
            EXPECT_EQ(answer["match"]["self"]["user_id"], t.guests.back().id);
        }
        size_t seats = guestNodes.size() + 1;
        LobbyWith(*t.hostSocket, seats);
        for (auto& socket : t.guestSockets) LobbyWith(*socket, seats);
        return t;
    }

    // Between messages sent while waiting for a node's beat, so the socket keeps within its rate.
    static void KeepToTheRate() { std::this_thread::sleep_for(std::chrono::milliseconds(100)); }

    static std::optional<Incoming> NextOp(WsClient& socket, int op) {
        std::optional<Incoming> in;
        do in = Next(socket);
        while (in && in->op != op);
        return in;
    }
};

TEST_F(RoomNodesTest, AHostOnOneNodeAndAGuestOnAnotherPlayABattle) {
    Table t = Seat({b.get()});
    WsClient& host = *t.hostSocket;
    WsClient& guest = *t.guestSockets[0];
    EXPECT_EQ(t.id.substr(t.id.rfind('.')), ".a") << "the match id names its owner";

    Send(guest, t.id, records::OpStart, "{}");
    EXPECT_EQ(Next(guest)->error, "Only the host can start the battle");
    Send(host, t.id, records::OpStart, R"({"level":3})");
    for (WsClient* s : {&host, &guest}) {
        auto start = Next(*s);
        ASSERT_TRUE(start);
        EXPECT_EQ(start->op, records::OpStart);
        EXPECT_EQ(start->data["level"], 3);
        EXPECT_EQ(start->sender, t.host.id);
        EXPECT_TRUE(Lobby(*s).started);
    }
    for (int i = 0; i < 20; ++i) {
        Send(guest, t.id, records::OpCmd, R"({"t":)" + std::to_string(i) + "}");
        auto cmd = Next(host);
        ASSERT_TRUE(cmd);
        EXPECT_EQ(cmd->op, records::OpCmd);
        EXPECT_EQ(cmd->sender, t.guests[0].id);
        EXPECT_EQ(cmd->data["t"], i) << "in order";
        Send(host, t.id, records::OpState, R"({"tk":)" + std::to_string(i) + "}");
        auto state = Next(guest);
        ASSERT_TRUE(state);
        EXPECT_EQ(state->op, records::OpState);
        EXPECT_EQ(state->data["tk"], i);
    }
    Send(host, t.id, records::OpEnd, R"({"w":1})");
    EXPECT_EQ(Next(guest)->op, records::OpEnd);
    Send(guest, t.id, records::OpBye, "{}");
    EXPECT_EQ(Lobby(host).seats.size(), 1u);
}

TEST_F(RoomNodesTest, QuickMatchesMeetAcrossNodes) {
    NodePlayer first = a->NewPlayer(), second = b->NewPlayer();
    std::string id = a->Call(first, "room_quick")["match_id"];
    auto socket = a->Connect(first);
    Join(*socket, id);
    // Node b hears of the room a moment later, however busy the machine; until then it opens one of its own.
    std::string found;
    for (auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(15);
         std::chrono::steady_clock::now() < giveUp;) {
        found = b->Call(second, "room_quick")["match_id"];
        if (found == id) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_EQ(found, id);
    auto other = b->Connect(second);
    Join(*other, id);
    EXPECT_EQ(LobbyWith(*socket, 2).pub, "yes");
}

// Stopped in order, the owner closes its rooms at once; killed, the others notice when its lease runs out.
TEST_F(RoomNodesTest, AnOwnerNodeThatGoesTakesItsRoomsDownForMembersElsewhere) {
    for (int signal : {SIGTERM, SIGKILL}) {
        Table t = Seat({b.get()});
        Send(*t.hostSocket, t.id, records::OpStart, "{}");
        Lobby(*t.guestSockets[0]);
        signal == SIGKILL ? a->Kill() : a.reset();
        auto closed = NextOp(*t.guestSockets[0], records::OpClosed);
        ASSERT_TRUE(closed) << signal;
        EXPECT_EQ(closed->data["reason"], kOwnerGone);
        // The guest's own node carries on.
        NodePlayer player = b->NewPlayer();
        EXPECT_EQ(server::NodeOfMatch(b->Call(player, "room_create")["match_id"]), "b");
        a = std::make_unique<ServerNode>("a", folder);
    }
}

// A match id is the client's: one naming no live node is answered as a room that is gone, with no bus
// work for it, so no node is watched under that name and no line of it reaches the log.
TEST_F(RoomNodesTest, AMatchOfANodeThatIsNotThereIsGoneAtOnce) {
    NodePlayer player = b->NewPlayer();
    auto socket = b->Connect(player);
    const std::string forged = "x.ghost\r\n2027-01-04 forged line " + std::string(60'000, 'z');
    for (const std::string& id : {forged, std::string("x.ghost"), std::string("x.")}) {
        engine::Json answer = Join(*socket, id, "5");
        EXPECT_EQ(answer["cid"], "5");
        EXPECT_EQ(answer["error"]["message"], "That room no longer exists") << answer.dump().substr(0, 200);
    }
    // Longer than a lease and a beat: a watched node of that name would be judged gone by now.
    std::this_thread::sleep_for(server::NodeBus::Lease + 4 * server::NodeBus::Beat);
    std::string log = b->Log();
    EXPECT_EQ(log.find("forged"), std::string::npos);
    EXPECT_EQ(log.find("ghost"), std::string::npos);
    // A room of the other node still joins.
    NodePlayer host = a->NewPlayer();
    std::string id = a->Call(host, "room_create")["match_id"];
    EXPECT_EQ(Join(*socket, id)["match"]["match_id"], id);
}

TEST_F(RoomNodesTest, ANodeThatDiesDropsOnlyItsOwnMembers) {
    Table t = Seat({a.get(), b.get()});
    WsClient& host = *t.hostSocket;
    WsClient& sameNode = *t.guestSockets[0];
    b->Kill();
    records::LobbyMsg lobby = Lobby(host);
    ASSERT_EQ(lobby.seats.size(), 3u);
    EXPECT_FALSE(lobby.seats[1].away);
    EXPECT_TRUE(lobby.seats[2].away) << "node b's player";
    Lobby(sameNode);
    Send(host, t.id, records::OpState, "{}");
    EXPECT_EQ(Next(sameNode)->op, records::OpState);
}

// A room's text for several members on one node crosses to that node once and is handed to each there;
// a member's own message for the owner crosses once, as before.
TEST_F(RoomNodesTest, ATextForSeveralMembersOnOneNodeCrossesToItOnce) {
    BusTap bus;
    Table t = Seat({b.get(), a.get(), b.get()});
    WsClient& host = *t.hostSocket;
    Send(host, t.id, records::OpStart, "{}");
    int tick = 0;
    auto relayState = [&] {
        Send(host, t.id, records::OpState, R"({"tk":)" + std::to_string(++tick) + "}");
        for (auto& guest : t.guestSockets) {
            auto state = NextOp(*guest, records::OpState);
            EXPECT_TRUE(state && state->data["tk"] == tick) << tick;
        }
        return bus.Since();
    };
    // The owner learns from node b's lease, on its next beat, that b hands texts out.
    ASSERT_TRUE(test_support::WaitFor(
        [&] {
            auto b = relayState()["b"];
            return b.size() == 1 && BusTap::KindOf(b[0]) == "1:F";
        },
        KeepToTheRate));

    for (int i = 0; i < 10; ++i) {
        auto crossed = relayState();
        EXPECT_EQ(crossed["a"].size(), 0u);
        ASSERT_EQ(crossed["b"].size(), 1u) << "frame " << tick;
        EXPECT_EQ(BusTap::KindOf(crossed["b"][0]), "1:F");
    }

    Send(*t.guestSockets[2], t.id, records::OpCmd, R"({"c":1})");
    auto cmd = NextOp(host, records::OpCmd);
    ASSERT_TRUE(cmd);
    EXPECT_EQ(cmd->sender, t.guests[2].id);
    auto crossed = bus.Since();
    EXPECT_EQ(crossed["a"].size(), 1u);
    EXPECT_EQ(crossed["b"].size(), 0u);
}

// A room of node A whose host plays on node B: B relays a command between two of its members itself,
// and the host's state to its members at once, sending the owner one copy for the member on A and for
// a player who comes back.
TEST_F(RoomNodesTest, MessagesBetweenMembersOnOneNodeNeverCrossToTheOwner) {
    BusTap bus;
    // The player who opened it on A sits down last, so the first of B's three hosts.
    NodePlayer opener = a->NewPlayer();
    engine::Json room = a->Call(opener, "room_create");
    const std::string id = room["match_id"];
    std::vector<NodePlayer> players;
    std::vector<std::unique_ptr<WsClient>> sockets;  // the host's first
    for (ServerNode* node : {b.get(), b.get(), b.get(), a.get()}) {
        players.push_back(node == a.get() ? opener : node->NewPlayer());
        ASSERT_EQ(node->Call(players.back(), "room_find", {{"code", room["code"]}})["match_id"], id);
        sockets.push_back(node->Connect(players.back()));
        ASSERT_EQ(Join(*sockets.back(), id)["match"]["match_id"], id);
    }
    for (auto& socket : sockets) ASSERT_EQ(LobbyWith(*socket, 4).host, players[0].id);
    const NodePlayer& host = players[0];
    WsClient& hostSocket = *sockets[0];
    // The owner speaks to b of its room once it has read b's lease; a text for b's two guests then
    // crosses once.
    ASSERT_TRUE(test_support::WaitFor(
        [&] {
            Send(hostSocket, id, records::OpState, "{}");
            for (size_t g = 1; g < sockets.size(); ++g) EXPECT_TRUE(NextOp(*sockets[g], records::OpState));
            auto b = bus.Since()["b"];
            return b.size() == 1 && BusTap::KindOf(b[0]) == "1:F";
        },
        KeepToTheRate));
    // The start is a change of the room: b hears who of it is there before the start reaches them.
    Send(hostSocket, id, records::OpStart, "{}");
    for (auto& socket : sockets) ASSERT_TRUE(NextOp(*socket, records::OpStart));
    bus.Since();

    for (int i = 0; i < 5; ++i) {
        Send(*sockets[1 + i % 2], id, records::OpCmd, R"({"c":)" + std::to_string(i) + "}");
        auto cmd = NextOp(hostSocket, records::OpCmd);
        ASSERT_TRUE(cmd);
        EXPECT_EQ(cmd->sender, players[1 + i % 2].id);
        EXPECT_EQ(cmd->data["c"], i);
        Send(hostSocket, id, records::OpState, R"({"tk":)" + std::to_string(i) + "}");
        for (size_t g = 1; g < sockets.size(); ++g) {
            auto state = NextOp(*sockets[g], records::OpState);
            ASSERT_TRUE(state) << g;
            EXPECT_EQ(state->data["tk"], i);
            EXPECT_EQ(state->sender, host.id);
        }
        auto crossed = bus.Since();
        EXPECT_EQ(crossed["b"].size(), 0u) << "nothing comes back to b";
        ASSERT_EQ(crossed["a"].size(), 1u) << "the state's one copy for the owner";
        EXPECT_EQ(BusTap::KindOf(crossed["a"][0]), "1:P");
    }
    // The member on A sends its command through the owner, as ever.
    Send(*sockets[3], id, records::OpCmd, R"({"c":9})");
    EXPECT_EQ(NextOp(hostSocket, records::OpCmd)->sender, players[3].id);

    // A guest of b comes back on a new socket and catches up from the owner's copy.
    sockets[2].reset();
    EXPECT_TRUE(Lobby(hostSocket).seats[2].away);
    sockets[2] = b->Connect(players[2]);
    Join(*sockets[2], id);
    EXPECT_EQ(NextOp(*sockets[2], records::OpStart)->sender, host.id);
    EXPECT_EQ(NextOp(*sockets[2], records::OpState)->data["tk"], 4);
}

// During a rolling upgrade: a node whose lease does not say it reads the newer messages (an older build)
// gets a room's text once per member and no route, as it always has, while a node whose lease says so
// gets the text once and the route before each change.
TEST_F(RoomNodesTest, ANodeWhoseLeaseDoesNotSayItHandsTextsOutGetsOnePerMember) {
    BusTap bus;
    bus.Command({"SET", "brakmoor:alive:older", "0123456789abcdef"});
    bus.Command({"SET", "brakmoor:alive:newer", "0123456789abcdef fan-out"});
    struct Hosted {
        NodePlayer host;
        std::string id;
        std::unique_ptr<WsClient> socket;
    };
    std::map<std::string, Hosted> rooms;  // by the members' node
    for (const std::string node : {"older", "newer"}) {
        Hosted& room = rooms[node];
        room.host = a->NewPlayer();
        room.id = a->Call(room.host, "room_create")["match_id"];
        room.socket = a->Connect(room.host);
        Join(*room.socket, room.id);
        for (const std::string member : {"1", "2"})
            bus.Publish("a", BusTap::Message({"J", node, node + "-user-" + member, node + "-session-" + member,
                                              "Player" + member, "Commander" + member, room.id, member}));
        LobbyWith(*room.socket, 3);
    }
    // Once each published all it will for the frame.
    auto relayState = [&](const std::string& node, size_t messages) {
        Send(*rooms[node].socket, rooms[node].id, records::OpState, "{}");
        return bus.Since(node, messages)[node];
    };
    // Both leases are read on the same beat.
    ASSERT_TRUE(test_support::WaitFor(
        [&] {
            auto newer = relayState("newer", 1);
            return newer.size() == 1 && BusTap::KindOf(newer[0]) == "1:F";
        },
        KeepToTheRate));
    auto older = relayState("older", 2);
    ASSERT_EQ(older.size(), 2u);
    for (const std::string& message : older) EXPECT_EQ(BusTap::KindOf(message), "1:T");

    // A change of the room: the newer node hears who of it is there before the lobby, the older only
    // gets the lobby.
    for (const std::string node : {"older", "newer"})
        bus.Publish("a", BusTap::Message({"L", node, node + "-user-2", node + "-session-2", "Player2", "Commander2",
                                          rooms[node].id}));
    auto changed = bus.Since("newer", 2);
    ASSERT_EQ(changed["newer"].size(), 2u);
    EXPECT_EQ(BusTap::KindOf(changed["newer"][0]), "1:R");
    EXPECT_EQ(BusTap::KindOf(changed["newer"][1]), "1:T");
    ASSERT_EQ(changed["older"].size(), 1u);
    EXPECT_EQ(BusTap::KindOf(changed["older"][0]), "1:T");
    bus.Command({"DEL", "brakmoor:alive:older", "brakmoor:alive:newer"});
}

// Room codes are drawn against every node's: with ten codes in all, two nodes share them out.
TEST(SharedRoomCodes, TwoNodesNeverHandOutOneCodeTwice) {
    engine::FixedClock clock;
    auto address = *server::ParseRedisUrl(PrivateRedis::Get().Url());
    server::RoomHub first(clock, 1), second(clock, 1);
    server::NodeBus firstBus(address, "codes-1", first), secondBus(address, "codes-2", second);
    first.SetNode("codes-1", &firstBus, &firstBus);
    second.SetNode("codes-2", &secondBus, &secondBus);
    firstBus.Start();
    secondBus.Start();
    std::set<std::string> codes;
    int refused = 0;
    for (int i = 0; i < 30; ++i) {
        auto room = (i % 2 ? first : second).Create("player" + std::to_string(i));
        if (!room.Ok()) {
            ++refused;
            continue;
        }
        EXPECT_TRUE(codes.insert(room.Value().code).second) << room.Value().code;
        // The other node finds it by its code.
        auto found = (i % 2 ? second : first).Find("finder", room.Value().code);
        ASSERT_TRUE(found.Ok());
        EXPECT_EQ(found.Value().match_id, room.Value().match_id);
    }
    EXPECT_LE(codes.size(), 10u);
    EXPECT_GE(refused, 20);
}

}  // namespace
}  // namespace servertest
