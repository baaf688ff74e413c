// Connections a flood can hold: one address opening more than its share, and the process running out
// of descriptors, must leave the server serving everyone else.
#include <arpa/inet.h>
#include <errno.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "engine/log.h"
#include "server_fixture.h"
#include "support/wall_clock_wait.h"

namespace servertest {
namespace {

// A TCP socket bound to a chosen loopback address, not connected yet.
int SocketFrom(const char* source) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    ::inet_pton(AF_INET, source, &local.sin_addr);
    ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
    return fd;
}

bool Connect(int fd, int port) {
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_port = htons(static_cast<uint16_t>(port));
    ::inet_pton(AF_INET, "127.0.0.1", &remote.sin_addr);
    timeval wait{15, 0};  // a loaded machine may keep the server off the processor for a while
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    return ::connect(fd, reinterpret_cast<sockaddr*>(&remote), sizeof remote) == 0;
}

// A plain TCP connection to the server from a chosen loopback address.
int OpenFrom(const char* source, int port) {
    int fd = SocketFrom(source);
    Connect(fd, port);
    return fd;
}

// Whether the server has closed this connection (as it closes one over its address's share at once).
bool ClosedByServer(int fd) {
    char byte;
    const ssize_t got = ::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    return got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
}

// Whether a health check over this connection is answered.
bool Served(int fd) {
    const std::string request = "GET /healthcheck HTTP/1.1\r\nHost: test\r\n\r\n";
    if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size()))
        return false;
    char buffer[512];
    ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
    return got > 0 && std::string(buffer, static_cast<size_t>(got)).find(" 200 ") != std::string::npos;
}

class ConnectionsTest : public ServerTest {
  protected:
    std::vector<int> open;
    void TearDown() override {
        for (int fd : open) ::close(fd);
        ServerTest::TearDown();
    }
};

TEST_F(ConnectionsTest, OneAddressCannotTakeEveryConnection) {
    config.connections_per_address = 5;
    StartServer();
    for (int i = 0; i < 12; ++i) open.push_back(OpenFrom("127.0.0.3", port));
    // The server takes them in its own time and closes the seven over the share as it does.
    auto turnedAway = [&] {
        int closed = 0;
        for (int fd : open) closed += ClosedByServer(fd);
        return closed;
    };
    EXPECT_TRUE(test_support::WaitFor([&] { return turnedAway() >= 7; }, [] {}, 30)) << turnedAway();
    int served = 0;
    for (int fd : open) served += Served(fd);
    EXPECT_EQ(served, 5);
    int other = OpenFrom("127.0.0.4", port);
    EXPECT_TRUE(Served(other));
    ::close(other);
    // Closing its connections gives the address its share back.
    for (int fd : open) ::close(fd);
    open.clear();
    // The server hears of the closes in its own time; until then a new connection is still over the share.
    bool servedAgain = false;
    for (int i = 0; i < 300 && !servedAgain; ++i) {
        int again = OpenFrom("127.0.0.3", port);
        servedAgain = Served(again);
        ::close(again);
        if (!servedAgain) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_TRUE(servedAgain);
}

TEST_F(ConnectionsTest, RunningOutOfDescriptorsRestsTheAcceptLoopAndLogsRarely) {
#ifdef BRAKMOOR_SANITIZED
    // UndefinedBehaviorSanitizer checks an object's type by reading it through a pipe it opens, the first
    // time it meets each type; with no descriptor left that fails and is reported as an invalid object.
    GTEST_SKIP() << "no descriptor is left for the sanitizers' own checks";
#endif
    StartServer();
    EXPECT_EQ(client->Get("/healthcheck", "").status, 200);
    for (int i = 0; i < 20; ++i) open.push_back(SocketFrom("127.0.0.5"));
    // The server's lines go to a file this test reads through a descriptor it opened beforehand: once the
    // limit is reached no thread of this process can open one.
    const std::filesystem::path logFile = folder / "server.log";
    engine::Log::SetFile(logFile);
    std::ifstream log(logFile);
    size_t lines = 0;
    auto acceptFailures = [&] {
        log.clear();  // after the end of what was there, read on from it
        for (std::string line; std::getline(log, line);) lines += line.find("accept failed") != std::string::npos;
        return lines;
    };
    ASSERT_EQ(acceptFailures(), 0u);
    rlimit before{};
    ::getrlimit(RLIMIT_NOFILE, &before);
    // Every descriptor below the newest socket is taken, so none is left for the server to accept with.
    rlimit tight = before;
    tight.rlim_cur = static_cast<rlim_t>(open.back() + 1);
    ::setrlimit(RLIMIT_NOFILE, &tight);
    for (int fd : open) Connect(fd, port);
    const bool reached = test_support::WaitFor([&] { return acceptFailures() > 0; }, [] {}, 30);
    // Ten rests of the accept loop, each a failed accept, and still only the one line: the next comes
    // ten seconds after the first.
    if (reached) std::this_thread::sleep_for(std::chrono::seconds(1));
    ::setrlimit(RLIMIT_NOFILE, &before);
    EXPECT_TRUE(reached) << "the limit was never reached";
    EXPECT_EQ(acceptFailures(), 1u);
    // With descriptors back the waiting connections are served.
    EXPECT_TRUE(Served(open.back()));
    EXPECT_EQ(client->Get("/healthcheck", "").status, 200);
}

}  // namespace
}  // namespace servertest
