/*
 * Takes connections from a listening socket, plain or TLS, and passes their requests to an
 * HttpHandler, with caps on open connections per address and in all. Start binds the port, spawns
 * AcceptLoop and launches the threads; AcceptLoop admits a socket and spawns ServeConnection on
 * that socket's strand, which runs ServeHttp. The connection records and the counts per address
 * are shared between threads under one lock. Stop runs the other way: close the acceptor, wait for
 * the connections to go, stop the contexts, join the threads.
 */
#include <utility>  // first: Boost 1.74's asio/awaitable.hpp uses std::exchange without including it

#include "server/net/http_transport.h"

#include <sys/resource.h>

#include <boost/asio/ssl.hpp>
#include <boost/beast/ssl.hpp>
#include <map>
#include <optional>
#include <set>
#include <thread>

#include "engine/log.h"
#include "server/core/log_text.h"
#include "server/net/error_response.h"
#include "server/net/http_session.h"

namespace server {
namespace transport {

// Copies what it needs, so the result does not depend on req staying alive. A header the client
// did not send becomes an empty string, the same as one sent empty.
HttpRequest ToRequest(const http::request<http::string_body>& req, const std::string& clientAddress) {
    HttpRequest out;
    out.clientAddress = clientAddress;
    out.method = std::string(req.method_string());
    std::string target(req.target());
    size_t q = target.find('?');
    // Splits at the first '?' alone: "/a?b=1?c" gives path "/a" and query "b=1?c". Without a '?',
    // q is npos and the path is the whole target.
    out.path = target.substr(0, q);
    if (q != std::string::npos) out.query = target.substr(q + 1);
    out.authorization = std::string(req[http::field::authorization]);
    out.body = req.body();
    out.origin = std::string(req[http::field::origin]);
    out.host = std::string(req[http::field::host]);
    out.preflightMethod = std::string(req[http::field::access_control_request_method]);
    out.ifNoneMatch = std::string(req[http::field::if_none_match]);
    out.acceptEncoding = std::string(req[http::field::accept_encoding]);
    return out;
}

// The response body is a span over the answer's own bytes, not a copy, so answer (and its
// sharedBody) must outlive the returned response until it has been written.
http::response<http::span_body<const char>> ToResponse(const HttpResponse& answer, unsigned version,
                                                       bool keepAlive, bool headOnly) {
    const std::string& body = answer.sharedBody ? *answer.sharedBody : answer.body;
    http::response<http::span_body<const char>> res{static_cast<http::status>(answer.status), version};
    res.set(http::field::server, "brakmoor");
    if (!answer.contentType.empty()) res.set(http::field::content_type, answer.contentType);
    // insert, unlike set, keeps earlier fields of the same name, so an answer can carry several
    // Set-Cookie headers.
    for (const auto& [name, value] : answer.headers) res.insert(name, value);
    res.keep_alive(keepAlive);
    if (!headOnly) res.body() = {body.data(), body.size()};
    res.prepare_payload();
    // The answer to HEAD tells the length of the body GET would send, and sends none.
    bool bodiless = answer.status < 200 || answer.status == 204 || answer.status == 304;
    // Must follow prepare_payload, which saw an empty body here and would leave the length at 0.
    // For a 1200-byte page, HEAD then says Content-Length: 1200.
    if (headOnly && !bodiless) res.content_length(body.size());
    return res;
}

namespace {

// Sockets of one kind of fault counted, and told at most once a minute with the count since the last line.
class DroppedSockets {
  public:
    explicit DroppedSockets(const char* why) : why_(why) {}
    void Add() {
        std::lock_guard guard(lock_);
        ++dropped_;
        auto now = std::chrono::steady_clock::now();
        // A zero last_ means nothing was told yet, so the first drop is logged at once. Drops at
        // 0, 10, 20 and 70 seconds give two lines, with counts 1 and 3. No timer flushes the
        // count: it waits for the next drop after the minute.
        if (last_ != std::chrono::steady_clock::time_point{} && now - last_ < std::chrono::minutes(1)) return;
        engine::Log::Warn("Dropped " + std::to_string(dropped_) + " realtime socket(s) " + why_);
        last_ = now;
        dropped_ = 0;
    }

  private:
    const char* why_;
    std::mutex lock_;
    std::chrono::steady_clock::time_point last_;
    int dropped_ = 0;
};

}  // namespace

void ReportSlowSocket() {
    // Being static, the counter is shared by all callers in all threads; each kind of fault has
    // its own, so one does not silence the other.
    static DroppedSockets slow("that fell behind on their messages");
    slow.Add();
}

void ReportFloodedSocket() {
    static DroppedSockets flooded("that sent more frames or bytes than a socket may");
    flooded.Add();
}

void ReportSocketFailure(const std::exception& failure) {
    engine::Log::Warn("connection failed: " + LogText(failure.what()));
}

// Failures found before a handler runs get the API's error record too.
HttpResponse ErrorAnswer(int status, const std::string& message) {
    HttpResponse answer = ErrorResponse({status == 500 ? Code::Internal : Code::InvalidArgument, message});
    // ErrorResponse gets just one of two codes, so the exact status is put in afterwards: 413 goes
    // out as 413 with the InvalidArgument record.
    answer.status = status;
    return answer;
}

// Turns a handler's exception into a 500. The exception's text goes to the log, while the client
// gets a fixed message.
HttpResponse Shared::Answer(const HttpRequest& request) {
    try {
        return handler.Handle(request);
    } catch (const std::exception& e) {
        engine::Log::Warn(std::string("request failed: ") + e.what());
        return ErrorAnswer(500, "internal error");
    }
}

std::variant<std::shared_ptr<SocketSession>, HttpResponse> Shared::Decide(const HttpRequest& request) {
    try {
        return handler.Upgrade(request);
    } catch (const std::exception& e) {
        engine::Log::Warn(std::string("socket upgrade failed: ") + e.what());
        return ErrorAnswer(500, "internal error");
    }
}

}  // namespace transport

using namespace transport;

namespace {

// Descriptors kept free of connections, for the database files, the log, mail and key fetches.
constexpr int kReservedDescriptors = 128;
// How long the accept loop rests when the process or the system is out of descriptors or memory,
// and how often such a failure reaches the log.
constexpr auto kAcceptRest = std::chrono::milliseconds(100);
constexpr auto kAcceptWarningInterval = std::chrono::seconds(10);

bool OutOfResources(const ErrorCode& ec) {
    return ec == net::error::no_descriptors || ec == boost::system::errc::too_many_files_open_in_system ||
           ec == net::error::no_buffer_space || ec == net::error::no_memory;
}

// The most connections the descriptor limit leaves room for: a limit of 1024 gives 896, and a
// limit of 100 would give -28 and is raised to 16. With no limit, or one that can't be read, it is
// 1048576.
int DescriptorRoom() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 1 << 20;
    return std::max<int>(16, static_cast<int>(limit.rlim_cur) - kReservedDescriptors);
}

}  // namespace

struct HttpTransport::Impl : transport::Shared {
    Impl(TransportOptions o, HttpHandler& h, WorkPool* w) : Shared(std::move(o), h, w), acceptor(ioc) {}

    // Declared before acceptor, which is built on it, and so destroyed after it.
    net::io_context ioc;
    // Keep the socket contexts running while they have no socket.
    std::vector<net::executor_work_guard<net::io_context::executor_type>> socketWork;
    // Empty when no certificate is configured; ServeConnection then speaks plain HTTP.
    std::optional<net::ssl::context> tls;
    tcp::acceptor acceptor;
    std::vector<std::thread> threads;
    std::condition_variable allClosed;
    std::set<std::shared_ptr<Connection>> connections;
    // Open connections by address, guarded by lock like the set above. An address leaves the map
    // when its last connection does, so the map does not grow with every client ever seen.
    std::map<std::string, int> perAddress;
    // Set in Start before the threads run.
    int connectionsMax = 0;

    // The connection's record, or nullptr when its address or the server has as many as it may.
    std::shared_ptr<Connection> Admit(net::any_io_executor executor, const std::string& address) {
        std::lock_guard guard(lock);
        // Checked before perAddress is touched, so that refusals by a full server add no entries
        // to the map.
        if (static_cast<int>(connections.size()) >= connectionsMax) return nullptr;
        int& fromAddress = perAddress[address];
        if (fromAddress >= options.connectionsPerAddress) return nullptr;
        ++fromAddress;
        auto connection = std::make_shared<Connection>();
        connection->executor = std::move(executor);
        connection->address = address;
        connections.insert(connection);
        return connection;
    }

    // To be called once for each admitted connection: a second call would take away from the count
    // of another connection of the same address. The last one out wakes Stop.
    void Unregister(const std::shared_ptr<Connection>& connection) override {
        std::lock_guard guard(lock);
        connections.erase(connection);
        if (--perAddress[connection->address] <= 0) perAddress.erase(connection->address);
        if (connections.empty()) allClosed.notify_all();
    }

    awaitable<void> AcceptLoop() {
        net::steady_timer rest(acceptor.get_executor());
        auto nextWarning = std::chrono::steady_clock::now();
        int failures = 0, turnedAway = 0;
        // Both counters share nextWarning, so refusals and failures together give at most one line
        // in ten seconds. The count not yet told is kept for that kind's next line.
        auto warn = [&](const std::string& what, int& count) {
            ++count;
            if (std::chrono::steady_clock::now() < nextWarning) return;
            engine::Log::Warn(what + " (" + std::to_string(count) + " times since the last warning)");
            count = 0;
            nextWarning = std::chrono::steady_clock::now() + kAcceptWarningInterval;
        };
        while (!stopping) {
            ErrorCode ec;
            // Each socket gets a strand of its own, so work for one connection does not run on two
            // threads at once though several run ioc.
            tcp::socket socket =
                co_await acceptor.async_accept(net::make_strand(ioc), net::redirect_error(use_awaitable, ec));
            if (ec) {
                if (ec == net::error::operation_aborted || stopping) co_return;
                warn("accept failed: " + ec.message(), failures);
                // The next accept would fail the same way at once: give connections time to close.
                if (OutOfResources(ec)) {
                    rest.expires_after(kAcceptRest);
                    // The wait's result lands in ec and is ignored; the loop condition then looks
                    // at stopping again.
                    co_await rest.async_wait(net::redirect_error(use_awaitable, ec));
                }
                continue;
            }
            std::string address = socket.remote_endpoint(ec).address().to_string();
            auto connection = ec ? nullptr : Admit(socket.get_executor(), address);
            if (!connection) {
                warn("connection refused: too many open connections, from " + address + " or in all",
                     turnedAway);
                socket.close(ec);
                continue;
            }
            auto executor = socket.get_executor();
            // This is the strand Admit stored in the record, so a close posted there by Stop can't
            // run alongside the coroutine.
            net::co_spawn(executor, ServeConnection(std::move(socket), connection), net::detached);
        }
    }

    // Ends with the HTTP work; a WebSocket that took the connection over unregisters it itself.
    awaitable<void> ServeConnection(tcp::socket socket, std::shared_ptr<Connection> connection) {
        ErrorCode ec;
        socket.set_option(tcp::no_delay(true), ec);
        beast::tcp_stream stream(std::move(socket));
        bool handedOver = false;
        try {
            if (tls) {
                beast::ssl_stream<beast::tcp_stream> secure(std::move(stream), *tls);
                // close refers to a stream in this coroutine's frame, so it has to be cleared or
                // replaced before that stream goes.
                connection->close = [&secure] { beast::get_lowest_layer(secure).socket().close(); };
                // The deadline covers the handshake, so a client that connects and stays silent
                // does not hold its place for good.
                beast::get_lowest_layer(secure).expires_after(
                    std::chrono::seconds(options.requestTimeoutSeconds));
                co_await secure.async_handshake(net::ssl::stream_base::server,
                                                net::redirect_error(use_awaitable, ec));
                if (!ec) handedOver = co_await ServeHttp(*this, connection, secure);
            } else {
                connection->close = [&stream] { stream.socket().close(); };
                handedOver = co_await ServeHttp(*this, connection, stream);
            }
            if (handedOver) co_return;
            connection->close = nullptr;
        } catch (const std::exception& e) {
            // The stream may already be gone here, but there is no suspension between its end and
            // this line, so a close posted to the strand can't run in between.
            connection->close = nullptr;
            engine::Log::Warn(std::string("connection failed: ") + e.what());
        }
        Unregister(connection);
    }
};

HttpTransport::HttpTransport(TransportOptions options, HttpHandler& handler, WorkPool* work)
    : impl_(std::make_unique<Impl>(std::move(options), handler, work)) {}

HttpTransport::~HttpTransport() {
    Stop();
}

// Returns the port really bound, which differs from the option when that is 0 and the system picks
// one. Failures to read the certificate, bind or listen are thrown before any thread exists.
int HttpTransport::Start() {
    Impl& d = *impl_;
    if (!d.options.certFile.empty()) {
        d.tls.emplace(net::ssl::context::tls_server);
        d.tls->set_options(net::ssl::context::default_workarounds | net::ssl::context::no_sslv2 |
                           net::ssl::context::no_sslv3 | net::ssl::context::no_tlsv1 |
                           net::ssl::context::no_tlsv1_1);
        d.tls->use_certificate_chain_file(d.options.certFile);
        d.tls->use_private_key_file(d.options.keyFile, net::ssl::context::pem);
    }
    // make_address takes numeric addresses and throws on a host name, hence the translation of
    // "localhost".
    tcp::endpoint endpoint(
        net::ip::make_address(d.options.bind == "localhost" ? "127.0.0.1" : d.options.bind),
        static_cast<unsigned short>(d.options.port));
    d.acceptor.open(endpoint.protocol());
    // Has to come before bind; it lets a restarted server take the port while old connections
    // linger in TIME_WAIT.
    d.acceptor.set_option(net::socket_base::reuse_address(true));
    d.acceptor.bind(endpoint);
    d.acceptor.listen(net::socket_base::max_listen_connections);
    int port = d.acceptor.local_endpoint().port();
    d.connectionsMax = d.options.connectionsMax > 0 ? std::min(d.options.connectionsMax, DescriptorRoom())
                                                    : DescriptorRoom();
    // Spawned before the threads start: ioc has no work guard, and run would return at once if it
    // found nothing to do.
    net::co_spawn(d.acceptor.get_executor(), d.AcceptLoop(), net::detached);
    for (int i = 0; i < std::max(1, d.options.threads); ++i) {
        d.socketContexts.push_back(std::make_unique<net::io_context>(1));
        d.socketWork.push_back(net::make_work_guard(*d.socketContexts.back()));
    }
    // Each thread holds a reference to an element of socketContexts, so the vector must be
    // complete by now and must not grow later. With threads set to 4, 4 threads run one socket
    // context each and 4 more share ioc.
    for (auto& context : d.socketContexts) d.threads.emplace_back([&context] { context->run(); });
    for (int i = 0; i < std::max(1, d.options.threads); ++i) d.threads.emplace_back([&d] { d.ioc.run(); });
    return port;
}

// Does nothing if Start launched no threads or a stop has already begun, so the destructor may
// call it again. Must not be called from one of the transport's own threads, which would then join
// itself.
void HttpTransport::Stop() {
    Impl& d = *impl_;
    if (d.threads.empty() || d.stopping.exchange(true)) return;
    // Closing ends the pending accept with operation_aborted, on which AcceptLoop returns.
    net::post(d.acceptor.get_executor(), [&d] {
        ErrorCode ec;
        d.acceptor.close(ec);
    });
    {
        // Idle keep-alive connections and sockets are closed now; busy ones close after their answer.
        std::unique_lock guard(d.lock);
        for (const auto& connection : d.connections) {
            // idle and close belong to the connection's executor, so they are looked at there. The
            // lambda holds its own shared_ptr, which keeps the record alive after Unregister.
            net::post(connection->executor, [connection] {
                if (connection->idle && connection->close) {
                    try {
                        connection->close();
                    } catch (const std::exception&) {
                    }
                }
            });
        }
        // Waiting releases lock, without which Unregister could not empty the set. After 10
        // seconds Stop goes on even if connections remain.
        d.allClosed.wait_for(guard, std::chrono::seconds(10), [&d] { return d.connections.empty(); });
        // Unlike the wait above this one has no time limit, and the contexts are still running
        // while it lasts.
        d.back.wait(guard, [&d] { return d.away == 0; });
    }
    d.ioc.stop();
    d.socketWork.clear();
    // Dropping the work guards would end a context only once its sockets were finished; stop makes
    // run return with sockets still open.
    for (auto& context : d.socketContexts) context->stop();
    // The threads use Impl by reference, so they must have ended before it is destroyed.
    for (auto& thread : d.threads) thread.join();
    d.threads.clear();
}

}  // namespace server
