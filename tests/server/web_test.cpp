// What a browser meets: CORS on the API's calls, the origin check of WebSocket upgrades, and the web
// game's files served from a folder, against the real server on a loopback port.
#include <sys/stat.h>

#include <fstream>

#include "raw_web_socket.h"
#include "server_fixture.h"

namespace servertest {
namespace {
namespace fs = std::filesystem;

// Plants a web folder with ordinary files, decoys and traps, starts the server over it, and checks
// the status, headers and body of its replies. The fixture writes the folder and fills in the
// config before the start, so a test begins with a running server and sends its requests through
// the fixture's client, or through a raw socket for upgrades. Most tests loop over a table of
// cases and trace the case at hand, so a failure names its row. The one listed origin feeds both
// the server's config and the expectations, which keeps the two in step.
const std::string kListed = "https://play.example.com";

// Creates the parent folders first, so a nested path such as sub/levels.json needs no setup of its
// own. Binary mode keeps the bytes as given, which the tests rely on when they compare bodies and
// lengths.
void WriteFile(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

// SetUp runs again for each test, so a test may rewrite files under the web folder without
// disturbing the next one.
class WebTest : public ServerTest {
  protected:
    void SetUp() override {
        // Has to come first: the lines below build on the fixture's folder and config.
        ServerTest::SetUp();
        web = folder / "web";
        WriteFile(web / "index.html", "<!doctype html><title>Brakmoor</title>");
        WriteFile(web / "game.js", "console.log('game')");
        // The explicit length is needed because the text starts with a zero byte; without it the
        // string would end there and be empty.
        WriteFile(web / "game.wasm", std::string("\0asm\1\0\0\0", 8));
        WriteFile(web / "game.data", "assets");
        WriteFile(web / "icon.png", "\x89PNG");
        WriteFile(web / "style.css", "body{}");
        WriteFile(web / "sub" / "levels.json", "{\"levels\":1}");
        WriteFile(web / ".hidden", "hidden");
        // Four times the 1024-byte file limit set below, so this file exists but must not be
        // served.
        WriteFile(web / "big.data", std::string(4096, 'x'));
        // Files named like the API's paths must not take them over.
        WriteFile(web / "healthcheck", "a file");
        WriteFile(web / "alive", "a file");
        // Also makes v2 a real folder inside the web folder, which the request for /v2 later runs
        // into.
        WriteFile(web / "v2" / "account" / "authenticate" / "device", "a file");
        // Sits beside the web folder, not in it. Its text is what the hostile paths test searches
        // replies for, so no served file may contain that word.
        WriteFile(folder / "secret.txt", "outside");
        // Two ways out of the folder that hold no dots in their path: a link straight to the
        // outside file, and a linked folder that contains it. A check on the path's text alone
        // would let both through.
        fs::create_symlink(folder / "secret.txt", web / "link");
        fs::create_directory_symlink(folder, web / "linked");
        ::mkfifo((web / "pipe").c_str(), 0600);
        // The config is filled in before StartServer, so the server starts with the folder, the
        // limit and the origins in place. The origins are one comma-separated string with a space
        // after the comma, so the listed origin is matched only if the list is split.
        config.web = web;
        config.web_file_limit = 1024;
        config.web_origins = kListed + ", http://127.0.0.1:9";
        StartServer();
    }

    // The origin of a page this server delivered itself. It is put together at each call because
    // the port belongs to the running server.
    std::string Same() const { return "http://127.0.0.1:" + std::to_string(port); }

    fs::path web;
};

// Every origin a browser may name, on each kind of route: the API's calls with the server key and with
// a session, the health check, and the web game's files.
TEST_F(WebTest, OriginsAcrossRoutes) {
    // This session serves the rpc route. The sign-in route uses another device id, and repeats it
    // for each allowed origin, so signing in must answer 200 for a known device as well as a new
    // one.
    std::string token = NewDeviceSession("web-test-device-0001").token;
    struct Route {
        std::string method, path, authorization, body;
        long status;
    };
    // The status is what the route answers when the origin is allowed; a refused origin turns it
    // into 403 whatever the route.
    std::vector<Route> routes = {
        {"POST", "/v2/account/authenticate/device", Basic("defaultkey"), "{\"id\":\"web-test-device-0002\"}",
         200},
        {"POST", "/v2/rpc/season_info", Bearer(token), "\"{}\"", 200},
        {"GET", "/healthcheck", "", "", 200},
        {"GET", "/index.html", "", "", 200},
    };
    struct Case {
        std::string origin;
        bool allowed;
    };
    // An origin is scheme, host and port together, so a difference in one of them is enough to
    // refuse. The name that merely begins with the listed one catches a comparison by prefix, and
    // "null" is what browsers send for pages without an origin of their own, such as sandboxed
    // frames.
    std::vector<Case> cases = {
        {kListed, true},
        {Same(), true},
        {"https://127.0.0.1:" + std::to_string(port), true},  // the same host behind a proxy that ends TLS
        {"", true},                                           // the native game names no origin
        {"https://evil.example.com", false},
        {"https://play.example.com.evil.example.com", false},
        {"http://play.example.com", false},  // the listed host over another scheme
        {"https://play.example.com:8443", false},
        {"null", false},
    };
    for (const Route& route : routes)
        for (const Case& c : cases) {
            SCOPED_TRACE(route.path + " from '" + c.origin + "'");
            std::vector<std::string> lines;
            // An empty origin means that the header is left out, not sent with an empty value.
            if (!c.origin.empty()) lines.push_back("Origin: " + c.origin);
            Reply reply = client->Send(route.method, route.path, route.body, route.authorization, lines);
            EXPECT_EQ(reply.status, c.allowed ? route.status : 403) << reply.body;
            // The allow header is expected only when an origin was sent and accepted. It must
            // repeat that origin exactly; a request without an origin succeeds but gets no such
            // header, and a refused one must not get it either.
            bool named = !c.origin.empty() && c.allowed;
            EXPECT_EQ(reply.headers.count("access-control-allow-origin"), named ? 1u : 0u);
            if (named) {
                EXPECT_EQ(reply.headers["access-control-allow-origin"], c.origin);
            }
            // Expected on refusals and on requests without an origin too: the reply depends on the
            // header, and a cache that did not know this could hand one origin's answer to
            // another.
            EXPECT_NE(reply.headers["vary"].find("Origin"), std::string::npos);
        }
}

TEST_F(WebTest, PreflightNamesTheGamesMethodsAndHeaders) {
    std::vector<std::string> asking = {"Access-Control-Request-Method: POST",
                                       "Access-Control-Request-Headers: authorization, content-type"};
    for (std::string path : {"/v2/rpc/season_info", "/v2/account/authenticate/device"}) {
        SCOPED_TRACE(path);
        std::vector<std::string> lines = asking;
        lines.push_back("Origin: " + kListed);
        // Browsers send a preflight without credentials, so the authorization stays empty and the
        // server has to answer 204 even on paths that otherwise want a key or a session.
        Reply reply = client->Send("OPTIONS", path, "", "", lines);
        EXPECT_EQ(reply.status, 204);
        EXPECT_EQ(reply.headers["access-control-allow-origin"], kListed);
        EXPECT_NE(reply.headers["access-control-allow-methods"].find("POST"), std::string::npos);
        EXPECT_NE(reply.headers["access-control-allow-headers"].find("Authorization"), std::string::npos);
        EXPECT_NE(reply.headers["access-control-allow-headers"].find("Content-Type"), std::string::npos);
        // atoi gives 0 for text that is no number, so a missing or garbled age fails the check for
        // more than 0.
        int maxAge = std::atoi(reply.headers["access-control-max-age"].c_str());
        EXPECT_GT(maxAge, 0);
        EXPECT_LE(maxAge, 7200);  // what browsers keep at most anyway

        // The origin was added last, so replacing the last line changes only the origin and keeps
        // the two preflight lines.
        lines.back() = "Origin: https://evil.example.com";
        Reply refused = client->Send("OPTIONS", path, "", "", lines);
        EXPECT_EQ(refused.status, 403);
        // rfind with position 0 can match only at the start of the name, so this rejects each
        // header that begins with the prefix, not just the three checked above.
        for (const auto& [name, value] : refused.headers)
            EXPECT_NE(name.rfind("access-control-", 0), 0u) << name;
    }
}

TEST_F(WebTest, WebSocketFromAnotherOriginIsRefusedBeforeTheUpgrade) {
    std::string token = NewDeviceSession("web-test-device-0003").token;
    struct Case {
        std::string headerLines;
        bool upgraded;
    };
    // These lines go into the upgrade request as they are, so each one carries its own line
    // ending; the empty entry is a client that names no origin.
    std::vector<Case> cases = {
        {"", true},
        {"Origin: " + kListed + "\r\n", true},
        {"Origin: " + Same() + "\r\n", true},
        {"Origin: https://evil.example.com\r\n", false},
        {"Origin: null\r\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.headerLines);
        RawSocket socket(port, token, c.headerLines);
        EXPECT_EQ(socket.Upgraded(), c.upgraded);
        EXPECT_EQ(socket.Status(), c.upgraded ? 101 : 403);
        // A refusal must also end the connection, so that a refused page is not left holding a
        // socket.
        if (!c.upgraded) {
            EXPECT_TRUE(socket.ClosedByServer());
        }
    }
}

TEST_F(WebTest, ServesTheGamesFilesWithTheirTypes) {
    struct Case {
        std::string path, type, body;
    };
    // The last row asks for game.js with its dot percent-encoded and a query behind it: the path
    // is decoded and the query ignored before the file and its type are chosen. The first row
    // shows the bare root giving index.html.
    std::vector<Case> cases = {
        {"/", "text/html; charset=utf-8", "<!doctype html><title>Brakmoor</title>"},
        {"/index.html", "text/html; charset=utf-8", "<!doctype html><title>Brakmoor</title>"},
        {"/game.js", "text/javascript; charset=utf-8", "console.log('game')"},
        {"/game.wasm", "application/wasm", std::string("\0asm\1\0\0\0", 8)},
        {"/game.data", "application/octet-stream", "assets"},
        {"/icon.png", "image/png", "\x89PNG"},
        {"/style.css", "text/css; charset=utf-8", "body{}"},
        {"/sub/levels.json", "application/json", "{\"levels\":1}"},
        {"/game%2ejs?v=2", "text/javascript; charset=utf-8", "console.log('game')"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        Reply reply = client->Get(c.path, "");
        EXPECT_EQ(reply.status, 200);
        EXPECT_EQ(reply.headers["content-type"], c.type);
        EXPECT_EQ(reply.body, c.body);
        EXPECT_EQ(reply.headers["cache-control"], "no-cache");
        EXPECT_EQ(reply.headers["x-content-type-options"], "nosniff");

        // HEAD must announce the length that GET would send, yet carry no body.
        Reply head = client->Send("HEAD", c.path, "", "");
        EXPECT_EQ(head.status, 200);
        EXPECT_EQ(head.headers["content-length"], std::to_string(c.body.size()));
        EXPECT_EQ(head.body, "");

        // Sending the tag back from the first reply asks whether the file changed; no-cache makes
        // browsers ask this before reuse, and 304 spares them the body.
        Reply again = client->Send("GET", c.path, "", "", {"If-None-Match: " + reply.headers["etag"]});
        EXPECT_EQ(again.status, 304);
        EXPECT_EQ(again.body, "");
    }
    // A new version of a file has a tag of its own.
    std::string tag = client->Get("/game.js", "").headers["etag"];
    // The old tag is fetched before this write. The new text is 21 bytes against 19, so the
    // versions differ in size even if both writes share a timestamp.
    WriteFile(web / "game.js", "console.log('game 2')");
    Reply changed = client->Send("GET", "/game.js", "", "", {"If-None-Match: " + tag});
    EXPECT_EQ(changed.status, 200);
    EXPECT_EQ(changed.body, "console.log('game 2')");
}

// The build's gzip copy beside a file goes to browsers that take gzip, unless it is older than the file.
TEST_F(WebTest, GzipCopiesGoToBrowsersThatTakeThem) {
    std::string zipped("\x1f\x8b\x08 zipped", 11);
    WriteFile(web / "game.js.gz", zipped);
    WriteFile(web / "game.data.gz", "stale");
    // Set back an hour from the file's own time, so the copy counts as older however fast the
    // files were written. Its body must then never appear, even for a browser that takes gzip.
    fs::last_write_time(web / "game.data.gz", fs::last_write_time(web / "game.data") - std::chrono::hours(1));
    struct Case {
        std::string path, acceptEncoding, body;
        bool gzip;
    };
    // The coding's name is matched whatever its case, and a quality of 0 is a refusal although the
    // word gzip is there.
    std::vector<Case> cases = {
        {"/game.js", "gzip, deflate, br", zipped, true},
        {"/game.js", "GZIP;q=0.5", zipped, true},
        {"/game.js", "", "console.log('game')", false},
        {"/game.js", "deflate, br", "console.log('game')", false},
        {"/game.js", "gzip;q=0", "console.log('game')", false},
        {"/game.data", "gzip", "assets", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path + " taking '" + c.acceptEncoding + "'");
        std::vector<std::string> lines;
        if (!c.acceptEncoding.empty()) lines.push_back("Accept-Encoding: " + c.acceptEncoding);
        Reply reply = client->Send("GET", c.path, "", "", lines);
        EXPECT_EQ(reply.status, 200);
        EXPECT_EQ(reply.body, c.body);
        EXPECT_EQ(reply.headers["content-encoding"], c.gzip ? "gzip" : "");
        // The type stays that of the file asked for; gzip shows only in the content encoding. The
        // prefix check leaves room for a charset.
        EXPECT_EQ(reply.headers["content-type"].rfind(
                      c.path == "/game.js" ? "text/javascript" : "application/octet-stream", 0),
                  0u);
        // Needed on the plain replies too, or a cache could give the stored form to a browser that
        // asked for the other.
        EXPECT_NE(reply.headers["vary"].find("Accept-Encoding"), std::string::npos);
    }
    Reply plain = client->Get("/game.js", "");
    Reply gzip = client->Send("GET", "/game.js", "", "", {"Accept-Encoding: gzip"});
    // The two forms have different bytes, so a shared tag could confirm a stored copy of the wrong
    // form.
    EXPECT_NE(plain.headers["etag"], gzip.headers["etag"]);
}

// Paths a cheater sends to reach past the folder, or at what the folder holds but must not give out.
TEST_F(WebTest, HostilePathsFindNothing) {
    // Some of these name things that do exist in the folder: levels.json behind an encoded slash,
    // a folder, the pipe, the file over the limit and the hidden file. They get the same 404 as a
    // path that leads nowhere, so a reply does not tell which it was.
    for (std::string path : {"/../secret.txt",
                             "/%2e%2e/secret.txt",
                             "/%2E%2E/secret.txt",
                             "/sub/../../secret.txt",
                             "/sub/%2e%2e/%2e%2e/secret.txt",
                             "/sub%2flevels.json",
                             "/sub%2Flevels.json",
                             "/sub%5clevels.json",
                             "/sub%2f..%2f..%2fsecret.txt",
                             "//etc/passwd",
                             "/%2fetc%2fpasswd",
                             "/link",
                             "/linked/secret.txt",
                             "/sub",
                             "/sub/",
                             "/pipe",
                             "/big.data",
                             "/.hidden",
                             "/%2ehidden",
                             "/index.html%00.png",
                             "/bad%zz",
                             "/bad%2",
                             "/./index.html",
                             "/a/b/c/d/e/f/g/h/i/j/k/l/m/n/o/p/q/r"}) {
        SCOPED_TRACE(path);
        Reply reply = client->Get(path, "");
        EXPECT_EQ(reply.status, 404) << reply.body;
        EXPECT_EQ(reply.body.find("outside"), std::string::npos);
    }
    // The pipe and the rest held no thread: the server still answers.
    EXPECT_EQ(client->Get("/healthcheck", "").status, 200);
}

TEST_F(WebTest, TheApiKeepsItsPathsAndFilesTakeOnlyGetAndHead) {
    for (const char* path : {"/healthcheck", "/alive"}) {
        // A file of the same name lies in the web folder, so a status of 200 alone would prove
        // nothing; the body shows who answered.
        Reply answer = client->Get(path, "");
        EXPECT_EQ(answer.status, 200) << path;
        EXPECT_NE(answer.body, "a file") << path;
    }
    EXPECT_EQ(AuthDevice("web-test-device-0004").status, 200);
    // The planted file would be found under this path by GET, so 401 shows that the API keeps the
    // path even for a method other than its POST.
    EXPECT_EQ(client->Get("/v2/account/authenticate/device", "").status, 401);
    EXPECT_EQ(client->Get("/v2", "").status, 404);
    EXPECT_NE(client->Get("/v2", "").body, "a file");

    for (std::string method : {"POST", "PUT", "DELETE"}) {
        SCOPED_TRACE(method);
        Reply reply = client->Send(method, "/index.html", "{}", "");
        // The file exists, so the answer is 405 with the methods it does take, not 404.
        EXPECT_EQ(reply.status, 405);
        EXPECT_EQ(reply.headers["allow"], "GET, HEAD");
    }
}

}  // namespace
}  // namespace servertest
