// The HTTP(S) client under the server client: answers, failures with the library's own words, time-outs,
// certificate checks, and frames that keep stepping while requests wait.
#include <netinet/in.h>
#include <sys/socket.h>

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
    std::vector<std::optional<HttpReply>> replies(20);
    for (auto& reply : replies)
        engine::net::Send(Get("http://127.0.0.1:" + std::to_string(silent.port) + "/", 0.5),
                          [&reply](HttpReply answer) { reply = std::move(answer); });
    for (int i = 0; i < 100; ++i) Frame();  // none of them blocks on the silent server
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
    serverConfig.tls_cert = (folder / "cert.pem").string();
    serverConfig.tls_key = (folder / "key.pem").string();
    StartServer();
    const std::string url = "https://127.0.0.1:" + std::to_string(port) + "/v2/nothing-here";

    HttpReply untrusted = Fetch(Get(url));
    EXPECT_EQ(untrusted.status, 0) << "the server's own certificate is in no system store";
    EXPECT_NE(untrusted.error.find("certificate verify failed"), std::string::npos) << untrusted.error;

    std::string error;
    ASSERT_TRUE(engine::net::MainNetwork().AddCaFile(folder / "cert.pem", error)) << error;
    EXPECT_EQ(Fetch(Get(url)).status, 401) << "trusted once its certificate is added";

    EXPECT_FALSE(engine::net::MainNetwork().AddCaFile(folder / "missing.pem", error));
    EXPECT_NE(error.find("missing.pem"), std::string::npos);
}

TEST(UrlTest, AddressesTheClientCanReach) {
    struct Case {
        const char* text;
        bool ok, tls;
        const char *host, *port, *target;
    };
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
