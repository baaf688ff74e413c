// The WebSocket client against the real server's realtime socket on a loopback port: texts both ways,
// messages longer than the receive buffer gathered whole, the cap on one incoming message, and TLS
// that trusts only a known certificate.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "engine/log.h"
#include "engine/net/network.h"
#include "engine/net/web_socket.h"
#include "engine/text.h"
#include "online_fixture.h"
#include "records/json_io.h"
#include "records/room_records.h"
#include "support/self_signed.h"

namespace onlinetest {
namespace {

using engine::net::WebSocket;

class WebSocketTest : public OnlineTest {
  protected:
    std::vector<std::string> texts;
    std::optional<std::string> closed;

    void SignIn() {
        StartServer();
        MakeClient();
        ASSERT_TRUE(EmailSignIn("socket@example.com").has_value());
    }
    std::string SocketUrl(const char* scheme = "ws") const {
        return std::string(scheme) + "://127.0.0.1:" + std::to_string(port) +
               "/ws?lang=en&status=false&format=json&token=" + engine::UriEscape(net->Client.Token());
    }
    // Connects `socket` and collects what arrives on it; the error of the connect ("" when open).
    std::string Open(WebSocket& socket, const std::string& url, engine::net::Network* own = nullptr) {
        socket.OnText = [this](std::string text) { texts.push_back(std::move(text)); };
        socket.OnClose = [this](const std::string& error) { closed = error; };
        std::optional<std::string> result;
        socket.Connect(url, [&](const std::string& error) { result = error; });
        EXPECT_TRUE(RunUntil([&] {
            if (own) own->Poll();
            return result.has_value();
        }));
        return result.value_or("no answer");
    }
    // The first text received that contains `part`.
    std::optional<std::string> Await(const std::string& part) {
        std::optional<std::string> found;
        RunUntil([&] {
            for (const std::string& text : texts)
                if (text.find(part) != std::string::npos) found = text;
            return found.has_value() || closed.has_value();
        });
        return found;
    }
    // A room of this player's, joined on `socket`; its match id.
    std::string JoinNewRoom(WebSocket& socket, const std::string& cid) {
        std::string matchId;
        net->Client.CallRpc(
            "room_create", "{}",
            [&](const std::string& answer) {
                matchId =
                    records::FromJsonText<records::RoomReply>(answer).value_or(records::RoomReply{}).match_id;
            },
            {});
        EXPECT_TRUE(RunUntil([&] { return !matchId.empty(); }));
        socket.Send(R"({"cid":")" + cid + R"(","match_join":{"match_id":")" + matchId + R"("}})");
        EXPECT_TRUE(Await(R"("cid":")" + cid + R"(")").has_value());
        return matchId;
    }
    static std::string StartWithData(const std::string& matchId, size_t base64Length) {
        return R"({"match_data_send":{"match_id":")" + matchId + R"(","op_code":"2","data":")" +
               std::string(base64Length, 'Q') + R"("}})";
    }
};

TEST_F(WebSocketTest, TextsGoBothWaysWholeAndAnOversizedMessageClosesTheSocket) {
    // A server that takes and relays longer messages than the game does, so one can reach the game.
    serverConfig.socket_message_limit = 2 * WebSocket::MaxMessageBytes;
    SignIn();
    WebSocket socket;
    ASSERT_EQ(Open(socket, SocketUrl()), "");
    EXPECT_TRUE(socket.IsOpen());

    // Several texts sent at once go out one after the other, in order.
    for (const char* cid : {"1", "2", "3"}) socket.Send(std::string(R"({"cid":")") + cid + R"(","ping":{}})");
    ASSERT_TRUE(Await(R"({"cid":"3","pong":{}})").has_value());
    std::vector<std::string> pongs(texts.begin(), texts.end());
    EXPECT_EQ(pongs, (std::vector<std::string>{R"({"cid":"1","pong":{}})", R"({"cid":"2","pong":{}})",
                                               R"({"cid":"3","pong":{}})"}));

    // The relay hands the host's start back to the host: a message over twice the receive buffer.
    const std::string matchId = JoinNewRoom(socket, "4");
    socket.Send(StartWithData(matchId, 40000));
    auto start = Await(std::string(40000, 'Q'));
    ASSERT_TRUE(start.has_value());
    EXPECT_GT(start->size(), 2 * WebSocket::ReceiveBufferBytes);
    EXPECT_EQ(start->find(R"("op_code":"2")") != std::string::npos, true) << start->substr(0, 200);

    // Relayed with the sender's presence added, the start goes over the game's cap: the socket is closed,
    // with a warning.
    engine::Log::SetFile(folder / "log.txt");
    const std::string second = JoinNewRoom(socket, "5");
    // The room's lobby may follow the join's answer; it must be in before the texts are counted.
    ASSERT_TRUE(RunUntil([&] {
        return std::any_of(texts.begin(), texts.end(), [&](const std::string& text) {
            return text.find(second) != std::string::npos && text.find(R"("op_code":"1")") != std::string::npos;
        });
    }));
    const std::string big = StartWithData(second, 65400);
    ASSERT_LE(big.size(), WebSocket::MaxMessageBytes);
    texts.clear();
    socket.Send(big);
    ASSERT_TRUE(RunUntil([&] { return closed.has_value(); }));
    EXPECT_NE(*closed, "") << "a failure, not a close by the server";
    EXPECT_FALSE(socket.IsOpen());
    EXPECT_TRUE(texts.empty()) << "nothing of the message is handed on";
    std::ifstream log(folder / "log.txt");
    std::stringstream lines;
    lines << log.rdbuf();
    EXPECT_NE(lines.str().find("warning: the server sent a socket message over 65536 bytes"),
              std::string::npos)
        << lines.str();
}

TEST_F(WebSocketTest, SecureSocketsTrustOnlyAKnownCertificate) {
    testsupport::WriteSelfSigned(folder / "cert.pem", folder / "key.pem");
    serverConfig.tls_cert = (folder / "cert.pem").string();
    serverConfig.tls_key = (folder / "key.pem").string();
    StartServer();
    MakeClient([](online::ServerConfig& config) { config.UseSsl = true; });
    // A network of this test's own, so the certificate trusted below stays out of every other test.
    engine::net::Network network;
    std::string error;
    // Signing in needs the certificate too; the socket below is checked on its own network.
    ASSERT_TRUE(engine::net::MainNetwork().AddCaFile(folder / "cert.pem", error)) << error;
    ASSERT_TRUE(EmailSignIn("secure@example.com").has_value());

    WebSocket untrusted(network);
    const std::string refused = Open(untrusted, SocketUrl("wss"), &network);
    EXPECT_NE(refused.find("certificate verify failed"), std::string::npos) << refused;
    EXPECT_FALSE(untrusted.IsOpen());

    WebSocket plain(network);
    EXPECT_NE(Open(plain, SocketUrl("ws"), &network), "") << "a TLS port does not speak in the clear";

    ASSERT_TRUE(network.AddCaFile(folder / "cert.pem", error)) << error;
    WebSocket trusted(network);
    ASSERT_EQ(Open(trusted, SocketUrl("wss"), &network), "");
    trusted.Send(R"({"cid":"9","ping":{}})");
    EXPECT_TRUE(RunUntil([&] {
        network.Poll();
        return !texts.empty() && texts.back() == R"({"cid":"9","pong":{}})";
    }));
}

}  // namespace
}  // namespace onlinetest
