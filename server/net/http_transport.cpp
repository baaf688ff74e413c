#include <utility>  // first: Boost 1.74's asio/awaitable.hpp uses std::exchange without including it

#include "server/net/http_transport.h"

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include "engine/log.h"
#include "server/core/work_pool.h"
#include "server/net/error_response.h"

namespace server {
namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;
using net::awaitable;
using net::use_awaitable;
using ErrorCode = beast::error_code;

// A connection's handle for shutdown: closes its socket on the connection's own strand.
struct Connection {
    net::any_io_executor executor;
    std::function<void()> close;
    bool idle = false;  // waiting for the first byte of a request, or a WebSocket
};

HttpRequest ToRequest(const http::request<http::string_body>& req) {
    HttpRequest out;
    out.method = std::string(req.method_string());
    std::string target(req.target());
    size_t q = target.find('?');
    out.path = target.substr(0, q);
    if (q != std::string::npos) out.query = target.substr(q + 1);
    out.authorization = std::string(req[http::field::authorization]);
    out.body = req.body();
    return out;
}

http::response<http::string_body> ToResponse(const HttpResponse& answer, unsigned version, bool keepAlive) {
    http::response<http::string_body> res{static_cast<http::status>(answer.status), version};
    res.set(http::field::server, "brakmoor");
    res.set(http::field::content_type, answer.contentType);
    res.keep_alive(keepAlive);
    res.body() = answer.body;
    res.prepare_payload();
    return res;
}

// Failures found before a handler runs get the API's error record too.
HttpResponse ErrorAnswer(int status, const std::string& message) {
    HttpResponse answer = ErrorResponse({status == 500 ? Code::Internal : Code::InvalidArgument, message});
    answer.status = status;
    return answer;
}

// The WebSocket side of a connection. It owns the stream, so a write in flight keeps it alive.
template <class Stream>
class Channel final : public SocketChannel, public std::enable_shared_from_this<Channel<Stream>> {
  public:
    Channel(Stream&& stream, std::size_t queueLimit) : ws(std::move(stream)), queueLimit(queueLimit) {}

    void Send(std::string text) override {
        net::post(ws.get_executor(), [self = this->shared_from_this(), text = std::move(text)]() mutable {
            if (self->closed) return;
            // A client too slow to keep up is dropped rather than let its backlog grow.
            if (self->queued + text.size() > self->queueLimit) return self->Shut();
            self->queued += text.size();
            self->outbox.push_back(std::move(text));
            // Marked before the writer starts: co_spawn only queues it, and a second writer would overlap.
            if (!self->writing) {
                self->writing = true;
                net::co_spawn(self->ws.get_executor(), self->WriteAll(), net::detached);
            }
        });
    }

    void Close() override {
        net::post(ws.get_executor(), [self = this->shared_from_this()] { self->Shut(); });
    }

    void Shut() {
        closed = true;
        ErrorCode ec;
        beast::get_lowest_layer(ws).socket().close(ec);
    }

    awaitable<void> WriteAll() {
        auto self = this->shared_from_this();
        while (!outbox.empty() && !closed) {
            ErrorCode ec;
            ws.text(true);
            co_await ws.async_write(net::buffer(outbox.front()), net::redirect_error(use_awaitable, ec));
            queued -= outbox.front().size();
            outbox.pop_front();
            if (ec) break;
        }
        writing = false;
    }

    websocket::stream<Stream> ws;
    std::deque<std::string> outbox;
    std::size_t queueLimit;
    std::size_t queued = 0;
    bool writing = false;
    bool closed = false;
};

}  // namespace

struct HttpTransport::Impl {
    Impl(TransportOptions o, HttpHandler& h, WorkPool* w)
        : options(std::move(o)), handler(h), work(w), acceptor(ioc) {}

    TransportOptions options;
    HttpHandler& handler;
    WorkPool* work;
    // Handler calls under way in the work pool; Stop waits for them, as their answers come back here.
    std::atomic<int> away{0};
    std::condition_variable back;
    net::io_context ioc;
    std::optional<net::ssl::context> tls;
    tcp::acceptor acceptor;
    std::vector<std::thread> threads;
    std::atomic<bool> stopping{false};
    std::mutex lock;
    std::condition_variable allClosed;
    std::set<std::shared_ptr<Connection>> connections;

    std::shared_ptr<Connection> Register(net::any_io_executor executor) {
        auto connection = std::make_shared<Connection>();
        connection->executor = std::move(executor);
        std::lock_guard guard(lock);
        connections.insert(connection);
        return connection;
    }

    void Unregister(const std::shared_ptr<Connection>& connection) {
        std::lock_guard guard(lock);
        connections.erase(connection);
        if (connections.empty()) allClosed.notify_all();
    }

    HttpResponse Answer(const HttpRequest& request) {
        try {
            return handler.Handle(request);
        } catch (const std::exception& e) {
            engine::Log::Warn(std::string("request failed: ") + e.what());
            return ErrorAnswer(500, "internal error");
        }
    }

    // Runs `call` in the work pool (in place without one) and resumes the awaiting connection on its
    // own executor with the result; `call` must not throw.
    // `call` is moved from; it is taken by reference because GCC 12 mishandles temporaries with
    // destructors inside a co_await expression.
    template <typename Value, typename Call>
    awaitable<Value> Away(net::any_io_executor executor, Call& call) {
        return net::async_initiate<decltype(use_awaitable), void(Value)>(
            [this, executor, call = std::move(call)](auto resume) mutable {
                auto waiting = std::make_shared<decltype(resume)>(std::move(resume));
                auto job = [this, executor, call = std::move(call), waiting]() mutable {
                    Value value = call();
                    net::post(executor, [waiting, value = std::move(value)]() mutable {
                        (*waiting)(std::move(value));
                    });
                    std::lock_guard guard(lock);
                    if (--away == 0) back.notify_all();
                };
                ++away;
                if (work)
                    work->Post(std::move(job));
                else
                    job();
            },
            use_awaitable);
    }

    std::variant<std::shared_ptr<SocketSession>, HttpResponse> Decide(const HttpRequest& request) {
        try {
            return handler.Upgrade(request);
        } catch (const std::exception& e) {
            engine::Log::Warn(std::string("socket upgrade failed: ") + e.what());
            return ErrorAnswer(500, "internal error");
        }
    }

    awaitable<void> AcceptLoop() {
        while (!stopping) {
            ErrorCode ec;
            tcp::socket socket =
                co_await acceptor.async_accept(net::make_strand(ioc), net::redirect_error(use_awaitable, ec));
            if (ec) {
                if (ec == net::error::operation_aborted || stopping) co_return;
                engine::Log::Warn("accept failed: " + ec.message());
                continue;
            }
            auto executor = socket.get_executor();
            net::co_spawn(executor, ServeConnection(std::move(socket)), net::detached);
        }
    }

    awaitable<void> ServeConnection(tcp::socket socket) {
        auto connection = Register(socket.get_executor());
        ErrorCode ec;
        socket.set_option(tcp::no_delay(true), ec);
        beast::tcp_stream stream(std::move(socket));
        try {
            if (tls) {
                beast::ssl_stream<beast::tcp_stream> secure(std::move(stream), *tls);
                connection->close = [&secure] { beast::get_lowest_layer(secure).socket().close(); };
                beast::get_lowest_layer(secure).expires_after(
                    std::chrono::seconds(options.requestTimeoutSeconds));
                co_await secure.async_handshake(net::ssl::stream_base::server,
                                                net::redirect_error(use_awaitable, ec));
                if (!ec) co_await ServeHttp(*connection, secure);
            } else {
                connection->close = [&stream] { stream.socket().close(); };
                co_await ServeHttp(*connection, stream);
            }
            connection->close = nullptr;
        } catch (const std::exception& e) {
            connection->close = nullptr;
            engine::Log::Warn(std::string("connection failed: ") + e.what());
        }
        Unregister(connection);
    }

    template <class Stream>
    awaitable<void> Write(Stream& stream, const HttpResponse& answer, unsigned version, bool keepAlive,
                          ErrorCode& ec) {
        auto res = ToResponse(answer, version, keepAlive);
        beast::get_lowest_layer(stream).expires_after(std::chrono::seconds(options.requestTimeoutSeconds));
        co_await http::async_write(stream, res, net::redirect_error(use_awaitable, ec));
    }

    template <class Stream>
    awaitable<void> ServeHttp(Connection& connection, Stream& stream) {
        beast::flat_buffer buffer;
        auto& tcpLayer = beast::get_lowest_layer(stream);
        while (!stopping) {
            ErrorCode ec;
            http::request_parser<http::string_body> parser;
            parser.body_limit(options.bodyLimit);
            parser.header_limit(16 * 1024);
            connection.idle = buffer.size() == 0;
            tcpLayer.expires_after(std::chrono::seconds(options.idleTimeoutSeconds));
            co_await http::async_read_header(stream, buffer, parser, net::redirect_error(use_awaitable, ec));
            connection.idle = false;
            if (ec == http::error::body_limit) {
                co_await Write(stream, ErrorAnswer(413, "request body too large"), 11, false, ec);
                break;
            }
            if (ec == http::error::end_of_stream || ec == beast::error::timeout ||
                ec == net::error::operation_aborted)
                break;
            if (ec) {
                co_await Write(stream, ErrorAnswer(400, "malformed request"), 11, false, ec);
                break;
            }
            if (websocket::is_upgrade(parser.get())) {
                co_await Upgrade(connection, stream, buffer, parser.release());
                co_return;
            }
            if (parser.get()[http::field::expect] == "100-continue") {
                http::response<http::empty_body> proceed{http::status::continue_, 11};
                co_await http::async_write(stream, proceed, net::redirect_error(use_awaitable, ec));
            }
            tcpLayer.expires_after(std::chrono::seconds(options.requestTimeoutSeconds));
            co_await http::async_read(stream, buffer, parser, net::redirect_error(use_awaitable, ec));
            if (ec == http::error::body_limit) {
                co_await Write(stream, ErrorAnswer(413, "request body too large"), 11, false, ec);
                break;
            }
            if (ec) break;
            const auto& req = parser.get();
            auto answering = [this, request = ToRequest(req)] { return Answer(request); };
            HttpResponse answer = co_await Away<HttpResponse>(stream.get_executor(), answering);
            bool keepAlive = req.keep_alive() && !stopping;
            co_await Write(stream, answer, req.version(), keepAlive, ec);
            if (ec || !keepAlive) break;
        }
        co_await Shutdown(stream);
    }

    awaitable<void> Shutdown(beast::tcp_stream& stream) {
        ErrorCode ec;
        stream.socket().shutdown(tcp::socket::shutdown_send, ec);
        co_return;
    }

    awaitable<void> Shutdown(beast::ssl_stream<beast::tcp_stream>& stream) {
        ErrorCode ec;
        beast::get_lowest_layer(stream).expires_after(std::chrono::seconds(2));
        co_await stream.async_shutdown(net::redirect_error(use_awaitable, ec));
    }

    template <class Stream>
    awaitable<void> Upgrade(Connection& connection, Stream& stream, beast::flat_buffer& buffer,
                            http::request<http::string_body> req) {
        ErrorCode ec;
        auto deciding = [this, request = ToRequest(req)] { return Decide(request); };
        auto decision = co_await Away<std::variant<std::shared_ptr<SocketSession>, HttpResponse>>(
            stream.get_executor(), deciding);
        if (auto* refusal = std::get_if<HttpResponse>(&decision)) {
            co_await Write(stream, *refusal, req.version(), false, ec);
            co_return;
        }
        auto session = std::get<std::shared_ptr<SocketSession>>(decision);
        auto channel = std::make_shared<Channel<Stream>>(std::move(stream), options.socketQueueLimit);
        connection.close = [channel] { channel->Shut(); };
        connection.idle = true;
        beast::get_lowest_layer(channel->ws).expires_never();
        auto timeouts = websocket::stream_base::timeout::suggested(beast::role_type::server);
        timeouts.idle_timeout = std::chrono::seconds(options.socketIdleTimeoutSeconds);
        timeouts.keep_alive_pings = true;
        channel->ws.set_option(timeouts);
        channel->ws.read_message_max(options.socketMessageLimit);
        co_await channel->ws.async_accept(req, net::redirect_error(use_awaitable, ec));
        if (ec) co_return;
        session->OnOpen(channel);
        buffer.clear();
        while (!channel->closed) {
            co_await channel->ws.async_read(buffer, net::redirect_error(use_awaitable, ec));
            if (ec) break;
            session->OnText(beast::buffers_to_string(buffer.data()));
            buffer.consume(buffer.size());
        }
        channel->closed = true;
        session->OnClose();
    }
};

HttpTransport::HttpTransport(TransportOptions options, HttpHandler& handler, WorkPool* work)
    : impl_(std::make_unique<Impl>(std::move(options), handler, work)) {}

HttpTransport::~HttpTransport() {
    Stop();
}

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
    tcp::endpoint endpoint(
        net::ip::make_address(d.options.bind == "localhost" ? "127.0.0.1" : d.options.bind),
        static_cast<unsigned short>(d.options.port));
    d.acceptor.open(endpoint.protocol());
    d.acceptor.set_option(net::socket_base::reuse_address(true));
    d.acceptor.bind(endpoint);
    d.acceptor.listen(net::socket_base::max_listen_connections);
    int port = d.acceptor.local_endpoint().port();
    net::co_spawn(d.acceptor.get_executor(), d.AcceptLoop(), net::detached);
    for (int i = 0; i < std::max(1, d.options.threads); ++i) d.threads.emplace_back([&d] { d.ioc.run(); });
    return port;
}

void HttpTransport::Stop() {
    Impl& d = *impl_;
    if (d.threads.empty() || d.stopping.exchange(true)) return;
    net::post(d.acceptor.get_executor(), [&d] {
        ErrorCode ec;
        d.acceptor.close(ec);
    });
    {
        // Idle keep-alive connections and sockets are closed now; busy ones close after their answer.
        std::unique_lock guard(d.lock);
        for (const auto& connection : d.connections) {
            net::post(connection->executor, [connection] {
                if (connection->idle && connection->close) {
                    try {
                        connection->close();
                    } catch (const std::exception&) {
                    }
                }
            });
        }
        d.allClosed.wait_for(guard, std::chrono::seconds(10), [&d] { return d.connections.empty(); });
        d.back.wait(guard, [&d] { return d.away == 0; });
    }
    d.ioc.stop();
    for (auto& thread : d.threads) thread.join();
    d.threads.clear();
}

}  // namespace server
