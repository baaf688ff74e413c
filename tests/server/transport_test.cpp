// The port itself: bodies, limits, unknown routes, keep-alive and the WebSocket upgrade.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <future>

#include "server_fixture.h"

namespace servertest {
namespace {

// Sends raw bytes over a fresh loopback connection and returns the answer's head (and what came with it).
std::string RawExchange(int port, const std::string& bytes) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A receive that waits five seconds fails, so a silent server ends the loop below instead of
    // hanging the test.
    timeval wait{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    std::string answer;
    // MSG_NOSIGNAL turns a write to a closed connection into an error; without it SIGPIPE could
    // end the test process. A failed connect or a partial send leaves the answer empty.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size())) {
        char buffer[4096];
        for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) {
            answer.append(buffer, n);
            // Stops at the blank line that ends the head. Waiting for the end of the stream would
            // cost the whole time-out on a connection the server keeps open.
            if (answer.find("\r\n\r\n") != std::string::npos) break;
        }
    }
    ::close(fd);
    return answer;
}

std::string StatusLine(const std::string& answer) {
    // With no line end in the answer, find gives npos and the whole answer is returned, an empty
    // one included.
    return answer.substr(0, answer.find("\r\n"));
}

std::string Upgrade(int port, const std::string& target) {
    // The key can be fixed because the callers look at the status line and not at the accept value
    // computed from it.
    return RawExchange(
        port, "GET " + target +
                  " HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                  "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n");
}

// True when the server closes a connection that sent `bytes` and then went quiet (within 5 s).
bool ServerHangsUp(int port, const std::string& bytes) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    timeval wait{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    bool closed = false;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size())) {
        char buffer[256];
        // On a stream, 0 means an orderly close. Data, a reset or the five-second time-out all
        // count as not hung up, so an error answer sent before the close would also give false.
        closed = ::recv(fd, buffer, sizeof buffer, 0) == 0;
    }
    ::close(fd);
    return closed;
}

class TransportTest : public ServerTest {
  protected:
    void SetUp() override {
        ServerTest::SetUp();
        // Small enough that the 5000-byte body in the table below goes over it.
        config.body_limit = 4096;
        StartServer();
    }
};

TEST_F(TransportTest, BadRequestsGetErrorRecords) {
    records::Session session = NewDeviceSession("phone-0123456789");
    struct Case {
        const char* what;
        std::string path, body, authorization;
        long status;
    };
    for (const Case& c : {
             Case{"malformed JSON", "/v2/account/authenticate/device", "{\"id\":", Basic("defaultkey"), 400},
             Case{"not an object", "/v2/account/authenticate/device", "[]", Basic("defaultkey"), 400},
             Case{"empty body", "/v2/account/authenticate/custom", "", Basic("defaultkey"), 400},
             Case{"unknown route", "/v2/nothing/here", "{}", Basic("defaultkey"), 404},
             Case{"outside the API", "/index.html", "", "", 404},
             Case{"body over the limit", "/v2/rpc/save_progress", std::string(5000, ' '),
                  Bearer(session.token), 413},
         }) {
        // One client sends every row; if the server closes the connection after a refusal, libcurl
        // opens a new one for the next row.
        Reply reply = client->Post(c.path, c.body, c.authorization);
        EXPECT_EQ(reply.status, c.status) << c.what;
        engine::Json error = reply.Json();
        EXPECT_TRUE(error.contains("error") && error.contains("code") && error.contains("message"))
            << c.what << ": " << reply.body;
    }
}

TEST_F(TransportTest, KeepAliveServesManyRequestsOnOneConnection) {
    // Three requests go out in one write, before any answer is read. RawExchange stops once a full
    // head is in, so only the first status line is compared.
    std::string answer =
        RawExchange(port,
                    "GET /healthcheck HTTP/1.1\r\nHost: x\r\n\r\nGET /healthcheck HTTP/1.1\r\nHost: x\r\n\r\n"
                    "GET /healthcheck HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    // The first answer arrives on the open connection; reading on returns the others.
    EXPECT_EQ(StatusLine(answer), "HTTP/1.1 200 OK");
    Client one(port);
    for (int i = 0; i < 20; ++i) ASSERT_EQ(one.Get("/healthcheck", "").status, 200);
}

TEST_F(TransportTest, GarbageIsRefusedWithoutHarm) {
    // The first 12 characters are the version and the code, which leaves the wording of the reason
    // open.
    EXPECT_EQ(StatusLine(RawExchange(port, "THIS IS NOT HTTP\r\n\r\n")).substr(0, 12), "HTTP/1.1 400");
    EXPECT_EQ(client->Get("/healthcheck", "").status, 200);
}

class TimeoutTest : public ServerTest {
  protected:
    void SetUp() override {
        ServerTest::SetUp();
        // Both limits must stay well below the five seconds that ServerHangsUp waits, or its
        // receive would time out first and report false.
        config.idle_timeout = 1;
        config.request_timeout = 1;
        StartServer();
    }
};

TEST_F(TimeoutTest, IdleAndSlowClientsAreCutOff) {
    // The three clients wait side by side, so the test takes one time-out, not three.
    auto idle = std::async(std::launch::async, ServerHangsUp, port, "");
    // The launch policy matters: a deferred call would start only at get(), and the waits would
    // add up. This header lacks the blank line that would end it.
    auto slowHeader =
        std::async(std::launch::async, ServerHangsUp, port, "POST /v2/rpc/x HTTP/1.1\r\nHost: x\r\n");
    // Two of the promised 100 body bytes are sent, so the server is left waiting for the other 98.
    auto slowBody = std::async(std::launch::async, ServerHangsUp, port,
                               "POST /v2/rpc/x HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\n\"{");
    EXPECT_TRUE(idle.get()) << "idle";
    EXPECT_TRUE(slowHeader.get()) << "header never ends";
    EXPECT_TRUE(slowBody.get()) << "body never ends";
    EXPECT_EQ(client->Get("/healthcheck", "").status, 200);
}

TEST_F(TransportTest, WebSocketUpgradeNeedsALiveSession) {
    records::Session session = NewDeviceSession("phone-0123456789");
    EXPECT_EQ(StatusLine(Upgrade(port, "/ws?lang=en&status=false&format=json&token=" + session.token)),
              "HTTP/1.1 101 Switching Protocols");
    EXPECT_EQ(StatusLine(Upgrade(port, "/ws?token=forged")).substr(0, 12), "HTTP/1.1 401");
    EXPECT_EQ(StatusLine(Upgrade(port, "/ws")).substr(0, 12), "HTTP/1.1 401");
    // The token is good here, so the 404 comes from the path alone and differs from the 401 of a
    // missing or forged token.
    EXPECT_EQ(StatusLine(Upgrade(port, "/elsewhere?token=" + session.token)).substr(0, 12), "HTTP/1.1 404");
}

TEST_F(TransportTest, StopClosesIdleConnections) {
    records::Session session = NewDeviceSession("phone-0123456789");
    std::string idle = Upgrade(port, "/ws?token=" + session.token);
    ASSERT_EQ(StatusLine(idle), "HTTP/1.1 101 Switching Protocols");
    // TearDown calls Stop once more through StopServer, so Stop must bear a second call.
    server->Stop();  // returns once every connection is closed, the keep-alive client's included
    // Status 0 means the transfer itself failed: neither the old connection nor a new one got an
    // answer.
    EXPECT_EQ(client->Get("/healthcheck", "").status, 0);
}

}  // namespace
}  // namespace servertest
