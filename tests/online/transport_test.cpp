// The HTTP(S) client under the server client: answers, failures with the library's own words, time-outs,
// certificate checks, and frames that keep stepping while requests wait.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <thread>

#include <utility>  // Boost 1.74's Asio uses std::exchange without including it

#include <boost/asio/io_context.hpp>

#include "cut_link.h"
#include "engine/net/connection_pool.h"
#include "engine/net/http_client.h"
#include "engine/net/network.h"
#include "engine/routine.h"
#include "online_fixture.h"
#include "support/self_signed.h"

namespace onlinetest {
namespace {

using testsupport::WriteSelfSigned;

using engine::net::HttpReply;
using engine::net::HttpRequest;

class TransportTest : public OnlineTest {
  protected:
    // Turns the callback into a plain return value by running the loop until the reply is in. If
    // none comes, the expectation fails and an empty reply is returned, so callers can still read
    // its fields.
    HttpReply Fetch(HttpRequest request) {
        std::optional<HttpReply> reply;
        engine::net::Send(std::move(request), [&](HttpReply answer) { reply = std::move(answer); });
        EXPECT_TRUE(RunUntil([&] { return reply.has_value(); }));
        return reply.value_or(HttpReply{});
    }
    HttpRequest Get(const std::string& url, double timeout = 10) {
        HttpRequest request;
        request.url = url;
        request.timeoutSeconds = timeout;
        return request;
    }
};

// A port that takes connections into its backlog and never answers them.
struct SilentPort {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    int port = 0;
    SilentPort() {
        // The zeroed address leaves the port at 0, which asks the system for any free one;
        // getsockname then reads back the number it chose. Nothing calls accept, so clients
        // connect and wait, and a backlog of 64 has room for the twenty below.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(fd, 64);
        socklen_t length = sizeof address;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
    }
    ~SilentPort() { ::close(fd); }
};

// A port that answers the first request on each connection with `answer`. Then the connection stays open
// and silent, so a request sent on it again waits for ever; or, with `closeAtSecond`, it closes as the
// next request arrives, as a server that closed it while idle at that very moment.
class OneAnswerPerConnection {
  public:
    OneAnswerPerConnection(std::string answer, bool closeAtSecond)
        : answer_(std::move(answer)), closeAtSecond_(closeAtSecond) {
        thread_ = std::thread([this] { Serve(); });
    }
    ~OneAnswerPerConnection() {
        ::shutdown(port_.fd, SHUT_RDWR);  // wakes the accept
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
            for (int fd : open_) ::shutdown(fd, SHUT_RDWR);  // and a read
        }
        thread_.join();
        for (int fd : open_) ::close(fd);
    }
    int Port() const { return port_.port; }
    int Accepted() const { return accepted_; }

  private:
    void Serve() {
        for (int fd; (fd = ::accept(port_.fd, nullptr, nullptr)) >= 0;) {
            ++accepted_;
            {
                std::lock_guard lock(mutex_);
                open_.push_back(fd);
                if (stopping_) return;
            }
            ReadRequest(fd);
            (void)!::write(fd, answer_.data(), answer_.size());
            if (!closeAtSecond_) continue;
            ReadRequest(fd);
            ::shutdown(fd, SHUT_RDWR);
        }
    }
    static void ReadRequest(int fd) {
        std::string request;
        char chunk[4096];
        for (ssize_t n;
             request.find("\r\n\r\n") == std::string::npos && (n = ::read(fd, chunk, sizeof chunk)) > 0;)
            request.append(chunk, static_cast<std::size_t>(n));
    }

    SilentPort port_;
    std::string answer_;
    bool closeAtSecond_;
    std::atomic<int> accepted_{0};
    std::mutex mutex_;
    bool stopping_ = false;
    std::vector<int> open_;
    std::thread thread_;
};

TEST_F(TransportTest, AnswersAndFailuresCarryTheStatusAndTheLibrarysOwnWords) {
    StartServer();
    const std::string base = "http://127.0.0.1:" + std::to_string(port);

    HttpRequest post;
    post.method = "POST";
    post.url = base + "/v2/account/authenticate/device?create=true";
    post.headers = {{"Content-Type", "application/json"}, {"Authorization", ClientConfig().Basic()}};
    post.body = R"({"id":"transport-test-device"})";
    HttpReply session = Fetch(post);
    EXPECT_EQ(session.status, 200) << session.error;
    EXPECT_NE(session.body.find("refresh_token"), std::string::npos);

    HttpReply refusal = Fetch(Get(base + "/v2/account"));
    EXPECT_EQ(refusal.status, 401);
    EXPECT_EQ(refusal.error, "HTTP 401 Unauthorized");
    EXPECT_EQ(online::NakamaClient::ErrorText(refusal), "Auth token invalid")
        << "the error record's message comes first";

    StopServer();
    HttpReply refused = Fetch(Get(base + "/"));
    EXPECT_EQ(refused.status, 0);
    EXPECT_EQ(refused.error, "Connection refused");

    HttpReply bad = Fetch(Get("ftp://127.0.0.1/"));
    EXPECT_EQ(bad.status, 0);
    EXPECT_NE(bad.error.find("not an http or https address"), std::string::npos);
}

TEST_F(TransportTest, FramesKeepSteppingWhileRequestsWaitUntilTheirTimeOut) {
    SilentPort silent;
    // Sized in full before the first request, because each callback keeps a reference to its
    // element and a growing vector would move them.
    std::vector<std::optional<HttpReply>> replies(20);
    for (auto& reply : replies)
        engine::net::Send(Get("http://127.0.0.1:" + std::to_string(silent.port) + "/", 0.5),
                          [&reply](HttpReply answer) { reply = std::move(answer); });
    for (int i = 0; i < 100; ++i) Frame();  // none of them blocks on the silent server
    // All twenty must still be waiting, so the hundred frames have to pass within the half-second
    // time-out; one blocking request would use that up.
    EXPECT_EQ(engine::net::MainNetwork().InFlight(), 20u);

    ASSERT_TRUE(RunUntil([&] { return engine::net::MainNetwork().InFlight() == 0; }));
    for (const auto& reply : replies) {
        ASSERT_TRUE(reply.has_value());
        EXPECT_EQ(reply->status, 0);
        EXPECT_EQ(reply->error, "The socket was closed due to a timeout");
    }
}

TEST_F(TransportTest, HttpsTrustsTheSystemStoreAndAnAddedCertificateFile) {
    WriteSelfSigned(folder / "cert.pem", folder / "key.pem");
    // The certificate and key are written and set before the server starts, so that it comes up
    // speaking HTTPS.
    serverConfig.tls_cert = (folder / "cert.pem").string();
    serverConfig.tls_key = (folder / "key.pem").string();
    StartServer();
    const std::string url = "https://127.0.0.1:" + std::to_string(port) + "/v2/nothing-here";

    HttpReply untrusted = Fetch(Get(url));
    // The failed check ends the connection before any HTTP exchange, hence status 0 and not an
    // HTTP refusal.
    EXPECT_EQ(untrusted.status, 0) << "the server's own certificate is in no system store";
    EXPECT_NE(untrusted.error.find("certificate verify failed"), std::string::npos) << untrusted.error;

    std::string error;
    ASSERT_TRUE(engine::net::MainNetwork().AddCaFile(folder / "cert.pem", error)) << error;
    // The same address now gets an HTTP status, and even a 401 proves that the certificate check
    // was passed.
    EXPECT_EQ(Fetch(Get(url)).status, 401) << "trusted once its certificate is added";

    EXPECT_FALSE(engine::net::MainNetwork().AddCaFile(folder / "missing.pem", error));
    // The message has to name the file, so that a wrong path can be told from a bad certificate.
    EXPECT_NE(error.find("missing.pem"), std::string::npos);
}

// Keep-alive, plain and over TLS, through a link that counts the connections the client opens.
class KeepAliveTest : public TransportTest, public ::testing::WithParamInterface<bool> {
  protected:
    void SetUp() override {
        TransportTest::SetUp();
        if (GetParam()) {
            testsupport::WriteSelfSigned(folder / "cert.pem", folder / "key.pem");
            serverConfig.tls_cert = (folder / "cert.pem").string();
            serverConfig.tls_key = (folder / "key.pem").string();
            std::string error;
            ASSERT_TRUE(engine::net::MainNetwork().AddCaFile(folder / "cert.pem", error)) << error;
        }
        StartServer();
        link = std::make_unique<CutLink>(port);
    }
    std::string Base(const std::string& host = "127.0.0.1") const {
        return (GetParam() ? "https://" : "http://") + host + ":" + std::to_string(link->Port());
    }
    std::unique_ptr<CutLink> link;
};

TEST_P(KeepAliveTest, CallsShareOneConnectionAndEachGetsItsOwnAnswer) {
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Fetch(Get(Base() + "/alive")).status, 200) << i;
    EXPECT_EQ(link->Taken(), 1) << "sequential calls use one connection";

    // Calls in flight together each take a connection of their own and read only their own answer.
    const std::vector<std::pair<std::string, long>> paths = {{"/alive", 200}, {"/v2/account", 401}};
    std::vector<std::optional<HttpReply>> replies(8);
    for (std::size_t i = 0; i < replies.size(); ++i)
        engine::net::Send(Get(Base() + paths[i % 2].first),
                          [&reply = replies[i]](HttpReply r) { reply = std::move(r); });
    ASSERT_TRUE(RunUntil([&] { return engine::net::MainNetwork().InFlight() == 0; }));
    for (std::size_t i = 0; i < replies.size(); ++i) {
        ASSERT_TRUE(replies[i].has_value()) << i;
        EXPECT_EQ(replies[i]->status, paths[i % 2].second) << i << " " << replies[i]->error;
    }
    const int afterBurst = link->Taken();
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Fetch(Get(Base() + "/v2/account")).status, 401) << i;
    EXPECT_EQ(link->Taken(), afterBurst) << "one of the burst's connections was kept";

    if (GetParam()) {
        // The kept connection checked its certificate for 127.0.0.1 only: another name for the same
        // server makes a connection of its own, whose check fails.
        HttpReply other = Fetch(Get(Base("localhost") + "/alive"));
        EXPECT_EQ(other.status, 0);
        EXPECT_NE(other.error.find("certificate verify failed"), std::string::npos) << other.error;
    }
}

TEST_P(KeepAliveTest, AKeptConnectionTheServerClosedIsResentOnANewOne) {
    ASSERT_EQ(Fetch(Get(Base() + "/alive")).status, 200);
    for (int round = 1; round <= 2; ++round) {
        link->Cut();  // as a server closes a connection that sat idle
        HttpReply reply = Fetch(Get(Base() + "/v2/account"));
        EXPECT_EQ(reply.status, 401) << reply.error;
        EXPECT_EQ(link->Taken(), 1 + round);
    }
    EXPECT_EQ(engine::net::MainNetwork().InFlight(), 0u);
}

INSTANTIATE_TEST_SUITE_P(PlainAndTls, KeepAliveTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Tls" : "Plain"; });

// A connection is kept only when the answer allows it; a call on a kept connection that the server
// closes as the request arrives goes once more on a new one, and one that times out is never sent again
// (the server may be working on it).
TEST_F(TransportTest, KeptOnlyWhenTheAnswerAllowsResentWhenClosedNeverAfterATimeOut) {
    struct Case {
        const char* what;
        const char* connectionHeader;
        bool closeAtSecond;
        double secondTimeout;
        long secondStatus;
        int accepted;
    };
    for (const Case& c :
         std::vector<Case>{{"the answer said close", "Connection: close\r\n", false, 10, 200, 2},
                           {"closed at the second request", "", true, 10, 200, 2},
                           {"no answer to the second request", "", false, 1, 0, 1}}) {
        OneAnswerPerConnection server(
            std::string("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n") + c.connectionHeader + "\r\nok",
            c.closeAtSecond);
        const std::string url = "http://127.0.0.1:" + std::to_string(server.Port()) + "/alive";
        HttpReply first = Fetch(Get(url));
        EXPECT_EQ(first.status, 200) << c.what << first.error;
        EXPECT_EQ(first.body, "ok");
        HttpReply second = Fetch(Get(url, c.secondTimeout));
        EXPECT_EQ(second.status, c.secondStatus) << c.what << second.error;
        if (second.status == 0) {
            EXPECT_EQ(second.error, "The socket was closed due to a timeout");
        }
        EXPECT_EQ(server.Accepted(), c.accepted) << c.what;
    }
}

// The pool's bounds: one idle connection per scheme, host and port, a few in all, none past its age.
TEST(ConnectionPoolTest, KeepsOnePerAddressAFewInAllAndNoneTooOld) {
    using engine::net::ConnectionPool;
    boost::asio::io_context io;
    auto stream = [&io] { return std::make_unique<ConnectionPool::PlainStream>(io); };
    ConnectionPool pool;
    const auto start = ConnectionPool::Clock::now();

    pool.Put("http://a:80", stream(), start);
    pool.Put("http://a:80", stream(), start);
    EXPECT_EQ(pool.IdleCount(), 1u) << "a newer one replaces the older";
    EXPECT_EQ(pool.Take<ConnectionPool::TlsStream>("http://a:80", start), nullptr)
        << "another kind of stream";
    for (int i = 0; i < 5; ++i) pool.Put("http://b" + std::to_string(i) + ":80", stream(), start);
    EXPECT_EQ(pool.IdleCount(), ConnectionPool::MaxIdle);
    EXPECT_EQ(pool.Take<ConnectionPool::PlainStream>("http://a:80", start), nullptr) << "the oldest went";
    EXPECT_NE(pool.Take<ConnectionPool::PlainStream>("http://b4:80", start), nullptr);
    EXPECT_EQ(pool.Take<ConnectionPool::PlainStream>("http://b4:80", start), nullptr) << "taken once";

    pool.CloseExpired(start + ConnectionPool::IdleLimit);
    EXPECT_EQ(pool.IdleCount(), 0u);
}

TEST(UrlTest, AddressesTheClientCanReach) {
    struct Case {
        const char* text;
        bool ok, tls;
        const char *host, *port, *target;
    };
    // A missing port becomes 443 for https and 80 for http, and a missing path becomes a slash,
    // also in front of a bare query. IPv6 hosts lose their brackets. Refused are a user name
    // before the host, a port above 65535, an empty host and any other scheme.
    for (const Case& c : std::vector<Case>{
             {"http://127.0.0.1:7350/v2/rpc/x", true, false, "127.0.0.1", "7350", "/v2/rpc/x"},
             {"https://game.example.com", true, true, "game.example.com", "443", "/"},
             {"https://[::1]:8443/a?b=c", true, true, "::1", "8443", "/a?b=c"},
             {"http://host?x=1", true, false, "host", "80", "/?x=1"},
             {"http://user@host/", false, false, "", "", ""},
             {"http://host:99999/", false, false, "", "", ""},
             {"http://:80/", false, false, "", "", ""},
             {"ws://host/", false, false, "", "", ""},
         }) {
        auto url = engine::net::Url::Parse(c.text);
        ASSERT_EQ(url.has_value(), c.ok) << c.text;
        // A refused address has no parts to compare, so its case ends here.
        if (!url) continue;
        EXPECT_EQ(url->tls, c.tls) << c.text;
        EXPECT_EQ(url->host, c.host) << c.text;
        EXPECT_EQ(url->port, c.port) << c.text;
        EXPECT_EQ(url->target, c.target) << c.text;
    }
}

// A refusal is read from its field; a server from before the field named it at the head of its message.
TEST(RefusalTest, TheFieldOrTheHeadOfAnOlderServersMessage) {
    struct Case {
        const char* body;
        const char* refusal;
    };
    for (const Case& c : std::vector<Case>{
             {R"({"code":9,"message":"the server holds newer progress","refusal":"progress_behind"})",
              "progress_behind"},
             {R"({"code":9,"message":"progress_behind: the server holds newer progress"})", "progress_behind"},
             {R"({"code":9,"message":"code_sent"})", "code_sent"},
             {R"({"code":9,"message":"code_sent","refusal":""})", ""},
             {R"({"code":9,"message":"progress_behindhand"})", ""},
             {R"({"code":3,"message":"Enter a name"})", ""},
             {"<html>bad gateway</html>", ""},
         }) {
        EXPECT_EQ(online::NakamaClient::RefusalOf(HttpReply{400, c.body, ""}), c.refusal) << c.body;
    }
}

}  // namespace
}  // namespace onlinetest
