#pragma once
// One connection's HTTP and WebSocket work, as templates over the stream. Each of the four
// instantiations, HTTP and WebSocket over plain TCP and over TLS, has a unit of its own
// (http_session_plain.cpp, http_session_tls.cpp, websocket_plain.cpp, websocket_tls.cpp), so the
// heaviest parts of the build compile side by side. Only the transport's own units include this.
#include <utility>  // first: Boost 1.74's asio/awaitable.hpp uses std::exchange without including it

#include <atomic>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "server/core/work_pool.h"
#include "server/net/http_transport.h"

namespace boost::beast {
template <class NextLayer>
class ssl_stream;
}  // namespace boost::beast

namespace server::transport {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;
using net::awaitable;
using net::use_awaitable;
using ErrorCode = beast::error_code;
using TlsStream = beast::ssl_stream<beast::tcp_stream>;

// A connection's handle for shutdown: closes its socket on the connection's own strand.
struct Connection {
    net::any_io_executor executor;
    std::string address;  // the client's
    std::function<void()> close;
    bool idle = false;  // waiting for the first byte of a request, or a WebSocket
};

// What every connection of one transport shares.
struct Shared {
    Shared(TransportOptions o, HttpHandler& h, WorkPool* w) : options(std::move(o)), handler(h), work(w) {}

    TransportOptions options;
    HttpHandler& handler;
    WorkPool* work;
    std::atomic<bool> stopping{false};
    std::mutex lock;
    // Handler calls under way in the work pool; Stop waits for them, as their answers come back here.
    std::atomic<int> away{0};
    std::condition_variable back;

    // The handler's answer; a handler that throws gets the error record of an internal error.
    HttpResponse Answer(const HttpRequest& request);
    std::variant<std::shared_ptr<SocketSession>, HttpResponse> Decide(const HttpRequest& request);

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
};

HttpRequest ToRequest(const http::request<http::string_body>& req, const std::string& clientAddress);
http::response<http::string_body> ToResponse(const HttpResponse& answer, unsigned version, bool keepAlive);
// Failures found before a handler runs get the API's error record too.
HttpResponse ErrorAnswer(int status, const std::string& message);

// Serves HTTP requests (and a WebSocket upgrade) on one connection until it closes.
template <class Stream>
awaitable<void> ServeHttp(Shared& shared, Connection& connection, Stream& stream);
extern template awaitable<void> ServeHttp(Shared&, Connection&, beast::tcp_stream&);
extern template awaitable<void> ServeHttp(Shared&, Connection&, TlsStream&);

// Runs the WebSocket a connection's upgrade request asks for, until the socket closes.
template <class Stream>
awaitable<void> Upgrade(Shared& shared, Connection& connection, Stream& stream, beast::flat_buffer& buffer,
                        http::request<http::string_body> req);
extern template awaitable<void> Upgrade(Shared&, Connection&, beast::tcp_stream&, beast::flat_buffer&,
                                        http::request<http::string_body>);
extern template awaitable<void> Upgrade(Shared&, Connection&, TlsStream&, beast::flat_buffer&,
                                        http::request<http::string_body>);

// Ends the sending side: a TCP half-close, or TLS's close_notify.
awaitable<void> Shutdown(beast::tcp_stream& stream);
awaitable<void> Shutdown(TlsStream& stream);

// Notes a socket dropped for falling behind; under overload many go at once, so the log says it at
// most once a minute, with the count since the last line.
void ReportSlowSocket();

// The WebSocket side of a connection. It owns the stream, so a write in flight keeps it alive.
template <class Stream>
class Channel final : public SocketChannel, public std::enable_shared_from_this<Channel<Stream>> {
  public:
    Channel(Stream&& stream, std::size_t queueLimit) : ws(std::move(stream)), queueLimit(queueLimit) {}

    using SocketChannel::Send;
    void Send(std::shared_ptr<const std::string> text) override {
        net::post(ws.get_executor(), [self = this->shared_from_this(), text = std::move(text)]() mutable {
            if (self->closed) return;
            // A client too slow to keep up is dropped rather than let its backlog grow.
            if (self->queued + text->size() > self->queueLimit) {
                ReportSlowSocket();
                return self->Shut();
            }
            self->queued += text->size();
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
            // The shared text stays alive in the outbox until its write is done.
            co_await ws.async_write(net::buffer(*outbox.front()), net::redirect_error(use_awaitable, ec));
            queued -= outbox.front()->size();
            outbox.pop_front();
            if (ec) break;
        }
        writing = false;
    }

    websocket::stream<Stream> ws;
    std::deque<std::shared_ptr<const std::string>> outbox;
    std::size_t queueLimit;
    std::size_t queued = 0;
    bool writing = false;
    bool closed = false;
};

template <class Stream>
awaitable<void> Write(Shared& shared, Stream& stream, const HttpResponse& answer, unsigned version,
                      bool keepAlive, ErrorCode& ec) {
    auto res = ToResponse(answer, version, keepAlive);
    beast::get_lowest_layer(stream).expires_after(std::chrono::seconds(shared.options.requestTimeoutSeconds));
    co_await http::async_write(stream, res, net::redirect_error(use_awaitable, ec));
}

template <class Stream>
awaitable<void> Upgrade(Shared& shared, Connection& connection, Stream& stream, beast::flat_buffer& buffer,
                        http::request<http::string_body> req) {
    ErrorCode ec;
    auto deciding = [&shared, request = ToRequest(req, connection.address)] { return shared.Decide(request); };
    auto decision = co_await shared.Away<std::variant<std::shared_ptr<SocketSession>, HttpResponse>>(
        stream.get_executor(), deciding);
    if (auto* refusal = std::get_if<HttpResponse>(&decision)) {
        co_await Write(shared, stream, *refusal, req.version(), false, ec);
        co_return;
    }
    auto session = std::get<std::shared_ptr<SocketSession>>(decision);
    auto channel = std::make_shared<Channel<Stream>>(std::move(stream), shared.options.socketQueueLimit);
    connection.close = [channel] { channel->Shut(); };
    connection.idle = true;
    beast::get_lowest_layer(channel->ws).expires_never();
    auto timeouts = websocket::stream_base::timeout::suggested(beast::role_type::server);
    timeouts.idle_timeout = std::chrono::seconds(shared.options.socketIdleTimeoutSeconds);
    timeouts.keep_alive_pings = true;
    channel->ws.set_option(timeouts);
    channel->ws.read_message_max(shared.options.socketMessageLimit);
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

template <class Stream>
awaitable<void> ServeHttp(Shared& shared, Connection& connection, Stream& stream) {
    beast::flat_buffer buffer;
    auto& tcpLayer = beast::get_lowest_layer(stream);
    while (!shared.stopping) {
        ErrorCode ec;
        http::request_parser<http::string_body> parser;
        parser.body_limit(shared.options.bodyLimit);
        parser.header_limit(16 * 1024);
        connection.idle = buffer.size() == 0;
        tcpLayer.expires_after(std::chrono::seconds(shared.options.idleTimeoutSeconds));
        co_await http::async_read_header(stream, buffer, parser, net::redirect_error(use_awaitable, ec));
        connection.idle = false;
        if (ec == http::error::body_limit) {
            co_await Write(shared, stream, ErrorAnswer(413, "request body too large"), 11, false, ec);
            break;
        }
        if (ec == http::error::end_of_stream || ec == beast::error::timeout ||
            ec == net::error::operation_aborted)
            break;
        if (ec) {
            co_await Write(shared, stream, ErrorAnswer(400, "malformed request"), 11, false, ec);
            break;
        }
        if (websocket::is_upgrade(parser.get())) {
            co_await Upgrade(shared, connection, stream, buffer, parser.release());
            co_return;
        }
        if (parser.get()[http::field::expect] == "100-continue") {
            http::response<http::empty_body> proceed{http::status::continue_, 11};
            co_await http::async_write(stream, proceed, net::redirect_error(use_awaitable, ec));
        }
        tcpLayer.expires_after(std::chrono::seconds(shared.options.requestTimeoutSeconds));
        co_await http::async_read(stream, buffer, parser, net::redirect_error(use_awaitable, ec));
        if (ec == http::error::body_limit) {
            co_await Write(shared, stream, ErrorAnswer(413, "request body too large"), 11, false, ec);
            break;
        }
        if (ec) break;
        const auto& req = parser.get();
        auto answering = [&shared, request = ToRequest(req, connection.address)] { return shared.Answer(request); };
        HttpResponse answer = co_await shared.Away<HttpResponse>(stream.get_executor(), answering);
        bool keepAlive = req.keep_alive() && !shared.stopping;
        co_await Write(shared, stream, answer, req.version(), keepAlive, ec);
        if (ec || !keepAlive) break;
    }
    co_await Shutdown(stream);
}

}  // namespace server::transport
