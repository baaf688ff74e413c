/*
 * Signs the player in with Google through the system browser, catching the redirect with a small
 * HTTP listener on this machine. Start ends any running flow, then gives a new Flow its own
 * thread, where Run listens, has the browser opened and waits until Finish stops the loop. A
 * redirect passes from Accept through Serve to OnRedirect, which checks the state and hands the
 * code to Exchange. Timeout, cancel, failure and success all meet in Finish, and the first to
 * arrive decides the result. Other threads post their work to the flow's loop, so its state needs
 * no lock.
 */
#include "online/google_desktop_flow.h"

#include <openssl/rand.h>
#include <spawn.h>
#include <sys/wait.h>

#include <utility>  // Boost 1.74's Asio uses std::exchange without including it

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <memory>
#include <mutex>
#include <thread>

#include "engine/net/http_client.h"
#include "engine/net/network_impl.h"
#include "online/google_oauth.h"

extern char** environ;

namespace online {
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

std::string RandomToken() {
    unsigned char bytes[32];
    RAND_bytes(bytes, sizeof bytes);
    return OAuthToken(bytes);
}

// Turns '+' into a space and %XX into its byte: "a%2Fb+c" gives "a/b c". Both digits are checked
// first, so std::stoi cannot throw; a '%' without two hex digits after it is copied as it stands.
std::string UriDecode(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out += ' ';
        } else if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
                   std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            out += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The value of one parameter of a query ("a=1&b=2"), empty when absent.
std::string QueryValue(std::string_view target, std::string_view name) {
    const size_t question = target.find('?');
    if (question == std::string_view::npos) return "";
    std::string_view query = target.substr(question + 1);
    while (!query.empty()) {
        const size_t amp = query.find('&');
        std::string_view pair = query.substr(0, amp);
        const size_t eq = pair.find('=');
        // Without an '=' eq is npos, so the whole pair is the name and its value is empty. The
        // first match wins.
        if (pair.substr(0, eq) == name) return eq == std::string_view::npos ? "" : UriDecode(pair.substr(eq + 1));
        if (amp == std::string_view::npos) break;
        query.remove_prefix(amp + 1);
    }
    return "";
}

bool XdgOpen(const std::string& url) {
    // No shell: the address is one argument, whatever it holds.
    const char* argv[] = {"xdg-open", url.c_str(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0)
        return false;
    int status = 0;
    // Blocks until xdg-open exits, which also reaps the child; only a normal exit with code 0
    // counts as opened.
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

constexpr const char* PageDone =
    "<!doctype html><meta charset=utf-8><title>Brakmoor</title>"
    "<p>You are signed in. You can close this window and return to Brakmoor.</p>";
constexpr const char* PageFailed =
    "<!doctype html><meta charset=utf-8><title>Brakmoor</title>"
    "<p>Sign-in did not finish. You can close this window and try again in Brakmoor.</p>";

// One sign-in on its own thread and network: listens, opens the browser, takes the redirect, exchanges
// the code. Everything after the start runs on that thread.
class Flow : public std::enable_shared_from_this<Flow> {
  public:
    Flow(ServerConfig config, GoogleDesktopFlow::ResultFn done)
        : config(std::move(config)), done(std::move(done)), acceptor(io()), deadline(io()) {}

    void Run() {
        auto self = shared_from_this();
        beast::error_code ec;
        acceptor.open(tcp::v4(), ec);
        // Port 0 lets the system pick a free port, read back below for the redirect address;
        // loopback keeps the listener unreachable from other machines.
        if (!ec) acceptor.bind({asio::ip::address_v4::loopback(), 0}, ec);
        if (!ec) acceptor.listen(4, ec);
        if (ec) return Finish("", "", "Google sign-in failed: cannot listen for the browser: " + ec.message());
        redirectUri = "http://127.0.0.1:" + std::to_string(acceptor.local_endpoint().port());

        const std::string authUrl = AuthorizeUrl(config, redirectUri, verifier, state, nonce);
        deadline.expires_after(std::chrono::milliseconds(static_cast<long long>(GoogleDesktopFlow::WaitSeconds * 1000)));
        deadline.async_wait([self](beast::error_code ec) {
            // Cancelling the timer also runs this handler, with an error set; only a real expiry
            // ends the flow here.
            if (!ec) self->Finish("", "", "cancelled");
        });
        Accept();
        // The browser may take its time: it is opened from here so the listener already waits.
        std::thread([url = authUrl, self] {
            // OpenBrowser can block until its helper exits, hence the separate thread; a failure
            // is posted back so that Finish runs on the flow's own thread.
            if (!GoogleDesktopFlow::OpenBrowser(url))
                asio::post(self->io(), [self] {
                    self->Finish("", "", "Google sign-in failed: the web browser could not be opened");
                });
        }).detach();
        network.Run();
    }

    // From another thread: gives the flow up.
    void Cancel() {
        auto self = shared_from_this();
        asio::post(io(), [self] { self->Finish("", "", "cancelled"); });
    }

  private:
    asio::io_context& io() { return network.Internals().io; }

    void Accept() {
        auto self = shared_from_this();
        acceptor.async_accept([self](beast::error_code ec, tcp::socket socket) {
            if (ec || self->finished) return;
            self->Serve(std::make_shared<beast::tcp_stream>(std::move(socket)));
            // Listens again at once: a browser may make other requests too, and one with the wrong
            // state must not end the wait.
            self->Accept();
        });
    }

    void Serve(std::shared_ptr<beast::tcp_stream> stream) {
        auto self = shared_from_this();
        auto buffer = std::make_shared<beast::flat_buffer>(8192);
        auto request = std::make_shared<http::request<http::empty_body>>();
        stream->expires_after(std::chrono::seconds(10));
        // The captured pointers keep the stream, buffer and request alive until the read ends.
        http::async_read(*stream, *buffer, *request, [self, stream, buffer, request](beast::error_code ec, size_t) {
            if (ec || self->finished) return;
            self->OnRedirect(stream, std::string(request->target()));
        });
    }

    void OnRedirect(const std::shared_ptr<beast::tcp_stream>& stream, const std::string& target) {
        // Only the answer to our own request counts: its state is the one we sent.
        if (QueryValue(target, "state") != state) return Reply(stream, http::status::not_found, PageFailed);
        const std::string code = QueryValue(target, "code");
        const std::string error = QueryValue(target, "error");
        if (code.empty()) {
            Reply(stream, http::status::ok, PageFailed);
            // A refusal by the player, or a redirect with neither code nor error, counts as
            // cancelled; error=server_error gives "Google sign-in failed: server_error".
            return Finish("", "", error == "access_denied" || error.empty() ? "cancelled" : "Google sign-in failed: " + error);
        }
        Reply(stream, http::status::ok, PageDone);
        Exchange(code);
    }

    void Reply(const std::shared_ptr<beast::tcp_stream>& stream, http::status status, const char* page) {
        auto response = std::make_shared<http::response<http::string_body>>(status, 11);
        response->set(http::field::content_type, "text/html; charset=utf-8");
        response->set(http::field::connection, "close");
        response->body() = page;
        response->prepare_payload();
        http::async_write(*stream, *response, [stream, response](beast::error_code, size_t) {
            beast::error_code ignored;
            stream->socket().shutdown(tcp::socket::shutdown_both, ignored);
        });
    }

    // The token request repeats the redirect address and verifier used for the authorize request,
    // because the server checks that they match; the nonce ties the ID token to this sign-in.
    void Exchange(const std::string& code) {
        auto self = shared_from_this();
        engine::net::Send(
            TokenRequest(config, code, redirectUri, verifier, config.GoogleClientSecret),
            [self](engine::net::HttpReply reply) {
                TokenAnswer answer = ReadTokenAnswer(reply, self->nonce);
                self->Finish(std::move(answer.idToken), std::move(answer.email), std::move(answer.error));
            },
            network);
    }

    // Takes effect once per flow; later calls return at the flag. done runs on the flow's thread,
    // so it must not call Start or StopAll, which would join the very thread they run on.
    void Finish(std::string idToken, std::string email, std::string error) {
        if (finished) return;
        finished = true;
        beast::error_code ignored;
        acceptor.close(ignored);
        deadline.cancel();
        if (done) done(std::move(idToken), std::move(email), std::move(error));
        io().stop();
    }

    ServerConfig config;
    GoogleDesktopFlow::ResultFn done;
    // Declared before acceptor and deadline, which are built on its io_context: members are built
    // in this order and destroyed in reverse.
    engine::net::Network network;
    tcp::acceptor acceptor;
    asio::steady_timer deadline;
    std::string verifier = RandomToken(), state = RandomToken(), nonce = RandomToken();
    std::string redirectUri;
    bool finished = false;
};

struct Running {
    std::mutex lock;
    std::shared_ptr<Flow> flow;
    std::thread thread;
    ~Running() { Stop(); }
    void Stop() {
        std::unique_lock guard(lock);
        if (flow) flow->Cancel();
        // Taken out under the lock but joined after its release, because the join lasts until the
        // flow has ended. A finished flow still leaves a joinable thread, which must be joined
        // before another takes its place.
        std::thread old = std::move(thread);
        flow.reset();
        guard.unlock();
        if (old.joinable()) old.join();
    }
};

Running& Current() {
    static Running running;
    return running;
}

}  // namespace

std::function<bool(const std::string& url)> GoogleDesktopFlow::OpenBrowser = XdgOpen;
double GoogleDesktopFlow::WaitSeconds = 300;

void GoogleDesktopFlow::Start(const ServerConfig& config, ResultFn done) {
    Running& running = Current();
    running.Stop();
    auto flow = std::make_shared<Flow>(config, std::move(done));
    std::lock_guard guard(running.lock);
    running.flow = flow;
    running.thread = std::thread([flow] { flow->Run(); });
}

void GoogleDesktopFlow::StopAll() {
    Current().Stop();
}

}  // namespace online
