#pragma once
// One connection's HTTP and WebSocket work, as templates over the stream. Each of the four
// instantiations, HTTP and WebSocket over plain TCP and over TLS, has a unit of its own
// (http_session_plain.cpp, http_session_tls.cpp, websocket_plain.cpp, websocket_tls.cpp), so the
// heaviest parts of the build compile side by side. Only the transport's own units include this.
#include <utility>  // first: Boost 1.74's asio/awaitable.hpp uses std::exchange without including it

#include <array>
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

// The WebSocket's own writes (the handshake's answer, pongs, keep-alive pings, the close) pass
// through this layer into its channel's queue, so the channel is the connection's one writer: it can
// send many queued messages in one gathered write while Beast's frames still go out whole and in order.
template <class Next>
class QueuedWrites {
  public:
    using executor_type = typename Next::executor_type;
    using next_layer_type = Next;
    // Takes bytes Beast wants written and the call to make once they are.
    using Sink = std::function<void(std::shared_ptr<const std::string>, std::function<void(ErrorCode)>)>;

    explicit QueuedWrites(Next&& next) : next_(std::move(next)) {}
    executor_type get_executor() noexcept { return next_.get_executor(); }
    Next& next_layer() noexcept { return next_; }
    const Next& next_layer() const noexcept { return next_; }
    void SetSink(Sink sink) { sink_ = std::move(sink); }

    template <class Buffers, class Token>
    auto async_read_some(const Buffers& buffers, Token&& token) {
        return next_.async_read_some(buffers, std::forward<Token>(token));
    }

    template <class Buffers, class Token>
    auto async_write_some(const Buffers& buffers, Token&& token) {
        return net::async_initiate<Token, void(ErrorCode, std::size_t)>(
            [this](auto handler, const Buffers& buffers) {
                auto bytes = std::make_shared<std::string>(net::buffer_size(buffers), '\0');
                net::buffer_copy(net::buffer(bytes->data(), bytes->size()), buffers);
                auto executor = net::get_associated_executor(handler, get_executor());
                auto waiting = std::make_shared<decltype(handler)>(std::move(handler));
                std::size_t size = bytes->size();
                sink_(std::move(bytes), [executor, waiting, size](ErrorCode ec) {
                    net::post(executor, [waiting, ec, size] { (*waiting)(ec, ec ? 0 : size); });
                });
            },
            token, buffers);
    }

  private:
    Next next_;
    Sink sink_;
};

template <class Next, class Handler>
void async_teardown(beast::role_type role, QueuedWrites<Next>& stream, Handler&& handler) {
    using beast::websocket::async_teardown;
    async_teardown(role, stream.next_layer(), std::forward<Handler>(handler));
}

template <class Next>
void teardown(beast::role_type role, QueuedWrites<Next>& stream, ErrorCode& ec) {
    using beast::websocket::teardown;
    teardown(role, stream.next_layer(), ec);
}

// The header of a server's unmasked text frame holding a whole message; returns its length.
inline std::size_t TextFrameHead(std::size_t size, std::array<unsigned char, 10>& head) {
    head[0] = 0x81;  // final frame, text
    if (size < 126) {
        head[1] = static_cast<unsigned char>(size);
        return 2;
    }
    int lengthBytes = size <= 0xffff ? 2 : 8;
    head[1] = lengthBytes == 2 ? 126 : 127;
    for (int i = 0; i < lengthBytes; ++i)
        head[2 + i] = static_cast<unsigned char>(size >> (8 * (lengthBytes - 1 - i)));
    return 2 + lengthBytes;
}

// The WebSocket side of a connection. It owns the stream, so a write in flight keeps it alive.
template <class Stream>
class Channel final : public SocketChannel, public std::enable_shared_from_this<Channel<Stream>> {
  public:
    // Messages per gathered write: two buffers each, within the 64 a system call takes at once.
    static constexpr std::size_t Gather = 32;

    Channel(Stream&& stream, std::size_t queueLimit) : ws(std::move(stream)), queueLimit(queueLimit) {
        ws.next_layer().SetSink([this](std::shared_ptr<const std::string> bytes, std::function<void(ErrorCode)> done) {
            Queue({std::move(bytes), true, std::move(done)});
        });
    }

    using SocketChannel::Send;
    void Send(std::shared_ptr<const std::string> text) override {
        net::post(ws.get_executor(), [self = this->shared_from_this(), text = std::move(text)]() mutable {
            self->Queue({std::move(text), false, nullptr});
        });
    }

    void Close() override {
        net::post(ws.get_executor(), [self = this->shared_from_this()] { self->Shut(); });
    }

    void Shut() {
        closed = true;
        ErrorCode ec;
        beast::get_lowest_layer(ws).socket().close(ec);
        while (!outbox.empty()) {
            queued -= outbox.front().bytes->size();
            Finish(outbox.front(), net::error::operation_aborted);
            outbox.pop_front();
        }
    }

    websocket::stream<QueuedWrites<Stream>> ws;
    bool closed = false;

  private:
    struct Outgoing {
        std::shared_ptr<const std::string> bytes;
        bool framed = false;                   // Beast's own bytes, already a frame
        std::function<void(ErrorCode)> done;  // Beast's write waiting for them
    };

    static void Finish(Outgoing& item, ErrorCode ec) {
        if (item.done) std::exchange(item.done, nullptr)(ec);
    }

    void Queue(Outgoing item) {
        if (closed) return Finish(item, net::error::operation_aborted);
        // A client too slow to keep up is dropped rather than let its backlog grow.
        if (queued + item.bytes->size() > queueLimit) {
            ReportSlowSocket();
            Finish(item, net::error::operation_aborted);
            return Shut();
        }
        queued += item.bytes->size();
        outbox.push_back(std::move(item));
        // Marked before the writer starts: co_spawn only queues it, and a second writer would overlap.
        if (!writing) {
            writing = true;
            net::co_spawn(ws.get_executor(), WriteAll(this->shared_from_this()), net::detached);
        }
    }

    // Everything queued while a write was under way goes out in the next one. `self` is taken when the
    // writer is spawned, not when it starts, so the channel outlives it.
    awaitable<void> WriteAll([[maybe_unused]] std::shared_ptr<Channel> self) {
        std::vector<Outgoing> batch;
        std::vector<std::array<unsigned char, 10>> heads;
        std::vector<net::const_buffer> buffers;
        while (!outbox.empty() && !closed) {
            batch.clear();
            while (!outbox.empty() && batch.size() < Gather) {
                batch.push_back(std::move(outbox.front()));
                outbox.pop_front();
            }
            heads.resize(batch.size());
            buffers.clear();
            for (std::size_t i = 0; i < batch.size(); ++i) {
                if (!batch[i].framed)
                    buffers.push_back(net::buffer(heads[i].data(), TextFrameHead(batch[i].bytes->size(), heads[i])));
                buffers.push_back(net::buffer(*batch[i].bytes));
            }
            ErrorCode ec;
            // The shared texts stay alive in the batch until the write is done.
            co_await net::async_write(ws.next_layer().next_layer(), buffers, net::redirect_error(use_awaitable, ec));
            for (Outgoing& item : batch) {
                queued -= item.bytes->size();
                Finish(item, ec);
            }
            if (ec) Shut();
        }
        writing = false;
    }

    std::deque<Outgoing> outbox;
    std::size_t queueLimit;
    std::size_t queued = 0;
    bool writing = false;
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
    channel->Shut();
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
