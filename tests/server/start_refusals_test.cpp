// What an operator types and what the machine gives: a start that cannot go on stops with exit 2 and
// one line on standard error naming the file, address, port or folder, before it touches the data
// folder; the log reaches standard output whatever that is.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include "server_process.h"
#include "support/test_folder.h"

namespace servertest {
namespace {

namespace fs = std::filesystem;

// A loopback port held by a listening socket of this test.
class HeldPort {
  public:
    HeldPort() : fd_(socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        bind(fd_, reinterpret_cast<sockaddr*>(&address), size);
        listen(fd_, 1);
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size);
        port_ = ntohs(address.sin_port);
    }
    ~HeldPort() { close(fd_); }
    int Port() const { return port_; }

  private:
    int fd_;
    int port_ = 0;
};

class StartRefusals : public ::testing::Test {
  protected:
    test_support::TestFolder folder;
    fs::path data = folder / "data";
    void SetUp() override { fs::create_directories(folder.Path()); }

    // Runs the server to its end; the exit status and its standard error.
    std::pair<int, std::string> Refused(std::vector<std::string> args) {
        args.insert(args.end(), {"--data", data.string()});
        ServerProcess server(args, folder / "out.txt", folder / "err.txt");
        auto status = server.Exited(60);
        EXPECT_TRUE(status) << "the server started";
        return {status.value_or(-1), FileText(folder / "err.txt")};
    }
};

TEST_F(StartRefusals, EachBadStartStopsWithOneLineNamingWhatIsWrong) {
    HeldPort taken;
    std::string port = std::to_string(taken.Port());
    std::ofstream(folder / "not.pem") << "no certificate here\n";
    std::string notPem = (folder / "not.pem").string(), missing = (folder / "missing.pem").string();
    struct Case {
        std::vector<std::string> args;
        std::string line;
    };
    const Case cases[] = {
        {{"--config", folder.Path().string()}, "cannot read " + folder.Path().string() + ": it is a folder"},
        {{"--config", missing}, "cannot read " + missing + ": No such file or directory"},
        {{"--bind", "not-an-ip"}, "bind expects an IP address such as 127.0.0.1, 0.0.0.0 or ::, not 'not-an-ip'"},
        {{"--log", "/proc/nope/x"}, "cannot open log file /proc/nope/x: No such file or directory"},
        {{"--tls-cert", missing, "--tls-key", notPem}, "cannot read tls_cert " + missing + ": No such file or directory"},
        {{"--tls-cert", notPem, "--tls-key", notPem}, "tls_cert " + notPem + " holds no PEM certificate chain"},
        {{"--port", port}, "cannot listen on 127.0.0.1:" + port + ": another program holds port " + port},
        {{"--bind", "10.255.255.1", "--server-key", "k"},
         "cannot listen on 10.255.255.1:7350: 10.255.255.1 is no address of this machine"},
        {{"--web", missing}, "web " + missing + " is not a folder (build the web game first)"},
        {{"--web", folder.Path().string()}, "web " + folder.Path().string() + " holds no index.html"},
    };
    for (const Case& c : cases) {
        auto [status, err] = Refused(c.args);
        EXPECT_EQ(status, 2) << c.line;
        EXPECT_EQ(err, "brakmoor-server: " + c.line + "\n");
        EXPECT_FALSE(fs::exists(data)) << c.line << ": a refused start leaves the data folder alone";
    }
}

TEST_F(StartRefusals, ASecondServerOnOneDataFolderNamesTheFirst) {
    ServerProcess first({"--port", "0", "--data", data.string()}, folder / "first.txt", folder / "first-err.txt");
    ASSERT_NE(first.WaitListening(), 0) << FileText(folder / "first-err.txt");
    auto [status, err] = Refused({"--port", "0"});
    EXPECT_EQ(status, 2);
    EXPECT_EQ(err, "brakmoor-server: the data folder " + data.string() + " is in use by another brakmoor-server (pid " +
                       std::to_string(first.Pid()) + ")\n");
    // The lock goes with the process, however it ends.
    first.End(SIGKILL);
    ServerProcess again({"--port", "0", "--data", data.string()}, folder / "again.txt", folder / "again-err.txt");
    EXPECT_NE(again.WaitListening(), 0) << FileText(folder / "again-err.txt");
}

// A service manager hands its service a socket as standard output: the log goes there as it is.
TEST_F(StartRefusals, TheLogReachesAStandardOutputThatIsASocket) {
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    ServerProcess server({"--port", "0", "--data", data.string()}, folder / "unused.txt", folder / "err.txt", pair[1]);
    close(pair[1]);
    std::string log;
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (log.find("listening on") == std::string::npos && std::chrono::steady_clock::now() < until) {
        char buffer[512];
        timeval wait{1, 0};
        setsockopt(pair[0], SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        ssize_t got = read(pair[0], buffer, sizeof buffer);
        if (got > 0) log.append(buffer, static_cast<size_t>(got));
    }
    close(pair[0]);
    EXPECT_NE(log.find("info: brakmoor-server listening on 127.0.0.1:"), std::string::npos) << log;
    EXPECT_EQ(FileText(folder / "err.txt"), "");
}

}  // namespace
}  // namespace servertest
