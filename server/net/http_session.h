#pragma once
// One connection's HTTP and WebSocket work, as templates over the stream. Each of the four
// instantiations, HTTP and WebSocket over plain TCP and over TLS, has a unit of its own
// (http_session_plain.cpp, http_session_tls.cpp, websocket_plain.cpp, websocket_tls.cpp), so the
// heaviest parts of the build compile side by side. Only the transport's own units include this.
#include <utility>  // first: Boost 1.74's asio/awaitable.hpp uses std::exchange without including it

#include <array>
#include <atomic>
#include <boost/asio.hpp>
#include <boost/container/small_vector.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <type_traits>
#include <vector>

#include "server/core/work_pool.h"
#include "server/net/http_transport.h"
#include "server/net/websocket_frames.h"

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
    virtual ~Shared() = default;

    // Forgets a connection that has closed; called by whichever ran it last, its HTTP coroutine or its
    // WebSocket.
    virtual void Unregister(const std::shared_ptr<Connection>& connection) = 0;

    TransportOptions options;
    HttpHandler& handler;
    WorkPool* work;
    std::atomic<bool> stopping{false};
    std::mutex lock;
    // Open WebSockets run on contexts of their own, one thread each, so the relay's traffic never
    // queues ahead of HTTP requests such as the health check, however busy the relay gets.
    std::vector<std::unique_ptr<net::io_context>> socketContexts;
    std::atomic<unsigned> nextSocketContext{0};
    net::io_context& NextSocketContext() { return *socketContexts[nextSocketContext++ % socketContexts.size()]; }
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
                    net::post(executor, [waiting = std::move(waiting), value = std::move(value)]() mutable {
                        (*waiting)(std::move(value));
                    });
                    // The executor and the waiting coroutine belong to the transport's contexts: the job
                    // lets go of them before Stop can hear that nothing is away and free those contexts,
                    // as the pool destroys the job itself only after it has run.
                    executor = net::any_io_executor();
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
// The answer's body is not copied: it must outlive the response.
http::response<http::span_body<const char>> ToResponse(const HttpResponse& answer, unsigned version,
                                                       bool keepAlive, bool headOnly);
// Failures found before a handler runs get the API's error record too.
HttpResponse ErrorAnswer(int status, const std::string& message);

// Serves HTTP requests on one connection until it closes, or until a WebSocket takes it over: then it
// returns true, and the socket unregisters the connection when it closes.
template <class Stream>
awaitable<bool> ServeHttp(Shared& shared, const std::shared_ptr<Connection>& connection, Stream& stream);
extern template awaitable<bool> ServeHttp(Shared&, const std::shared_ptr<Connection>&, beast::tcp_stream&);
extern template awaitable<bool> ServeHttp(Shared&, const std::shared_ptr<Connection>&, TlsStream&);

// Answers a connection's upgrade request: true when the WebSocket it asks for is open and runs on its
// own (the stream has moved into it), false when it was refused or its handshake failed.
template <class Stream>
awaitable<bool> Upgrade(Shared& shared, const std::shared_ptr<Connection>& connection, Stream& stream,
                        http::request<http::string_body> req);
extern template awaitable<bool> Upgrade(Shared&, const std::shared_ptr<Connection>&, beast::tcp_stream&,
                                        http::request<http::string_body>);
extern template awaitable<bool> Upgrade(Shared&, const std::shared_ptr<Connection>&, TlsStream&,
                                        http::request<http::string_body>);

// Ends the sending side: a TCP half-close, or TLS's close_notify.
awaitable<void> Shutdown(beast::tcp_stream& stream);
awaitable<void> Shutdown(TlsStream& stream);

// Notes a socket dropped for falling behind; under overload many go at once, so the log says it at
// most once a minute, with the count since the last line.
void ReportSlowSocket();
// Notes a socket closed for sending more frames or bytes than its budget; at most one line a minute.
void ReportFloodedSocket();
// Notes a WebSocket closed because its session failed.
void ReportSocketFailure(const std::exception& failure);

inline tcp::socket& SocketOf(tcp::socket& socket) {
    return socket;
}
inline tcp::socket& SocketOf(beast::tcp_stream& stream) {
    return stream.socket();
}

// The WebSocket side of a connection once the handshake is done. It reads the client's frames itself
// (Beast's stream does the handshake only): the relay's messages come many thousand times a second,
// and a read straight from the socket into a buffer shared by the thread's sockets costs the least time
// and keeps nothing per socket between messages. It is also the connection's one writer: everything
// queued while a write is under way goes out in the next, in one gathered write. It owns the stream,
// so a write in flight keeps it alive.
template <class Stream>
class Channel final : public SocketChannel, public std::enable_shared_from_this<Channel<Stream>>, FrameEvents {
  public:
    // Messages per gathered write: two buffers each, within the 64 a system call takes at once.
    static constexpr std::size_t Gather = 32;
    static constexpr bool Plain = std::is_same_v<Stream, tcp::socket>;

    Channel(Stream&& stream, const TransportOptions& options)
        : stream_(std::move(stream)),
          reader_(options.socketMessageLimit),
          queueLimit_(options.socketQueueLimit),
          idleTimeout_(std::chrono::seconds(options.socketIdleTimeoutSeconds)),
          keepAlive_(stream_.get_executor()),
          budget_(options.socketFrames, Clock::now()),
          pause_(stream_.get_executor()) {}

    using SocketChannel::Send;
    void Send(std::shared_ptr<const std::string> text) override {
        net::post(stream_.get_executor(), [self = this->shared_from_this(), text = std::move(text)]() mutable {
            self->Queue(std::move(text), false);
        });
    }

    void Close() override {
        net::post(stream_.get_executor(), [self = this->shared_from_this()] { self->Shut(); });
    }

    auto Executor() { return stream_.get_executor(); }

    void Shut() {
        closed = true;
        ErrorCode ec;
        Socket().close(ec);
        keepAlive_.cancel();
        pause_.cancel();
        outbox_.clear();
        queued_ = 0;
    }

    // Reads and hands every message to the session, in order, until the socket closes or the client
    // closes it, breaks a rule or falls silent.
    awaitable<void> Run(SocketSession& session) {
        session_ = &session;
        heard_ = Clock::now();
        ErrorCode ec;
        if constexpr (Plain) Socket().non_blocking(true, ec);
        KeepAlive();
        while (!closed && !reader_.Finished()) {
            if constexpr (Plain) {
                // Woken when the socket has bytes, then read without waiting into the thread's own
                // buffer. A socket context has one thread, which also collects the readiness events
                // once this wait is queued, so bytes that come in between are never missed.
                co_await stream_.async_wait(tcp::socket::wait_read, net::redirect_error(use_awaitable, ec));
                if (ec) break;
                ReadAvailable();
            } else {
                std::size_t size =
                    co_await stream_.async_read_some(net::buffer(tlsBuffer_), net::redirect_error(use_awaitable, ec));
                if (ec) break;
                Heard();
                Take(tlsBuffer_.data(), size);
            }
            if (!co_await WithinBudget()) break;
        }
        session_ = nullptr;
        if (closed) co_return;
        if (reader_.Failure()) QueueClose(CloseFrame(reader_.Failure()));
        if (!closing_) Shut();
    }

    bool closed = false;

  private:
    using Clock = std::chrono::steady_clock;
    struct Outgoing {
        std::shared_ptr<const std::string> bytes;
        bool framed = false;  // already a whole frame (a ping, pong or close)
    };

    tcp::socket& Socket() { return SocketOf(beast::get_lowest_layer(stream_)); }

    void Heard() {
        heard_ = Clock::now();
        pinged_ = false;
    }

    // Reads one buffer of what the socket holds: the socket's next turn reads on, after the thread's
    // other sockets have had theirs, so a fast sender cannot keep its thread to itself.
    void ReadAvailable() {
        thread_local std::vector<char> scratch(64 * 1024);
        ErrorCode ec;
        std::size_t size = stream_.read_some(net::buffer(scratch), ec);
        if (ec == net::error::would_block) return;
        if (ec) return Shut();
        Heard();
        Take(scratch.data(), size);
    }

    // Spends what the last read brought from the socket's budget: over it, the socket reads nothing
    // until the budget has refilled, and one that keeps exceeding it is closed. False to stop reading.
    awaitable<bool> WithinBudget() {
        std::size_t frames = reader_.Frames() - framesCounted_;
        framesCounted_ = reader_.Frames();
        FrameBudget::Verdict verdict = budget_.Spend(frames, std::exchange(bytesRead_, 0), Clock::now());
        if (verdict == FrameBudget::Verdict::Close) {
            ReportFloodedSocket();
            QueueClose(CloseFrame(close_code::PolicyViolation));
            co_return false;
        }
        if (verdict == FrameBudget::Verdict::Wait) {
            ErrorCode ec;
            pause_.expires_at(budget_.Refilled());
            co_await pause_.async_wait(net::redirect_error(use_awaitable, ec));
        }
        co_return !closed;
    }

    // Reads the whole frames among the bytes; an unfinished frame waits, with only its own bytes kept.
    void Take(char* bytes, std::size_t size) {
        bytesRead_ += size;
        if (pending_.empty()) {
            std::size_t used = reader_.Read(bytes, size, *this);
            pending_.assign(bytes + used, size - used);
        } else {
            pending_.append(bytes, size);
            std::size_t used = reader_.Read(pending_.data(), pending_.size(), *this);
            pending_.erase(0, used);
        }
        if (pending_.empty()) {
            std::string().swap(pending_);
            reader_.ReleaseIdleMemory();
        }
    }

    void OnMessage(std::string_view message) override {
        if (!closed && session_) session_->OnText(message);
    }
    void OnPing(std::string_view payload) override {
        Queue(std::make_shared<const std::string>(ControlFrame(FrameOp::Pong, payload)), true);
    }
    // The client's close is answered with its own code and reason, then the socket is shut.
    void OnClose(std::string_view payload) override { QueueClose(ControlFrame(FrameOp::Close, payload)); }

    // Nothing is sent after the close frame.
    void QueueClose(std::string frame) {
        Queue(std::make_shared<const std::string>(std::move(frame)), true);
        closing_ = true;
    }

    // Beast's keep-alive rule: a ping after half the idle time without a byte from the client, and
    // the socket shut once the whole idle time has passed without one.
    void KeepAlive() {
        auto now = Clock::now();
        if (now - heard_ >= idleTimeout_) return Shut();
        if (now - heard_ >= idleTimeout_ / 2 && !pinged_) {
            pinged_ = true;
            Queue(std::make_shared<const std::string>(ControlFrame(FrameOp::Ping, "")), true);
        }
        keepAlive_.expires_at(heard_ + (pinged_ ? idleTimeout_ : idleTimeout_ / 2));
        keepAlive_.async_wait([self = this->shared_from_this()](ErrorCode ec) {
            if (!ec && !self->closed) self->KeepAlive();
        });
    }

    void Queue(std::shared_ptr<const std::string> bytes, bool framed) {
        if (closed || closing_) return;
        // A client too slow to keep up is dropped rather than let its backlog grow.
        if (queued_ + bytes->size() > queueLimit_) {
            ReportSlowSocket();
            return Shut();
        }
        queued_ += bytes->size();
        outbox_.push_back({std::move(bytes), framed});
        if (!writing_) WriteNext();
    }

    void WriteNext() {
        writing_ = !closed && !outbox_.empty();
        if (!writing_) {
            if (closing_ && !closed) {
                ErrorCode ec;
                Socket().shutdown(tcp::socket::shutdown_send, ec);
                Shut();
            }
            return;
        }
        std::size_t count = std::min(Gather, outbox_.size());
        batch_.assign(std::make_move_iterator(outbox_.begin()), std::make_move_iterator(outbox_.begin() + count));
        outbox_.erase(outbox_.begin(), outbox_.begin() + count);
        heads_.resize(count);
        buffers_.clear();
        for (std::size_t i = 0; i < count; ++i) {
            const std::string& bytes = *batch_[i].bytes;
            if (!batch_[i].framed)
                buffers_.push_back(net::buffer(heads_[i].data(), FrameHead(FrameOp::Text, bytes.size(), heads_[i])));
            buffers_.push_back(net::buffer(bytes));
        }
        // The shared texts stay alive in the batch until the write is done.
        net::async_write(stream_, buffers_, [self = this->shared_from_this()](ErrorCode ec, std::size_t) {
            self->Written(ec);
        });
    }

    void Written(ErrorCode ec) {
        for (const Outgoing& item : batch_) queued_ -= std::min(queued_, item.bytes->size());
        batch_.clear();
        if (ec) return Shut();
        WriteNext();
    }

    Stream stream_;
    FrameReader reader_;
    std::size_t queueLimit_;
    Clock::duration idleTimeout_;
    net::steady_timer keepAlive_;
    FrameBudget budget_;
    net::steady_timer pause_;  // while the budget refills
    std::size_t framesCounted_ = 0, bytesRead_ = 0;
    SocketSession* session_ = nullptr;
    // TLS decrypts into a buffer of the socket's own; a plain socket keeps none between reads.
    struct NoBuffer {};
    [[no_unique_address]] std::conditional_t<Plain, NoBuffer, std::array<char, 4096>> tlsBuffer_;
    std::string pending_;
    Clock::time_point heard_;
    bool pinged_ = false;
    bool closing_ = false;  // a close frame is queued; the socket is shut once it is sent
    // Waiting messages, and the ones being written, with their frame heads and the write's buffers.
    std::vector<Outgoing> outbox_;
    boost::container::small_vector<Outgoing, 2> batch_;
    boost::container::small_vector<std::array<unsigned char, 10>, 2> heads_;
    boost::container::small_vector<net::const_buffer, 4> buffers_;
    std::size_t queued_ = 0;
    bool writing_ = false;
};

// A large body (a file of the web game) gets a second more for each 64 KiB, so a phone on a slow line
// still receives it, while a client that stops reading is dropped all the same.
template <class Stream>
awaitable<void> Write(Shared& shared, Stream& stream, const HttpResponse& answer, unsigned version,
                      bool keepAlive, ErrorCode& ec, bool headOnly = false) {
    auto res = ToResponse(answer, version, keepAlive, headOnly);
    auto seconds = shared.options.requestTimeoutSeconds + static_cast<long long>(res.body().size() >> 16);
    beast::get_lowest_layer(stream).expires_after(std::chrono::seconds(seconds));
    co_await http::async_write(stream, res, net::redirect_error(use_awaitable, ec));
}

// A plain socket moves to a socket context once its handshake is done, as the bare socket: the channel
// keeps its own time-outs, so the TCP stream's state (its timer and rate policy) would only cost
// memory. A TLS stream stays where it is: its state cannot move to another context, so its socket
// keeps the connection's strand.
inline tcp::socket OnSocketContext(Shared& shared, beast::tcp_stream& stream) {
    auto& socket = stream.socket();
    ErrorCode ec;
    auto protocol = socket.local_endpoint(ec).protocol();
    if (!ec) {
        auto handle = socket.release(ec);
        if (!ec) return tcp::socket(shared.NextSocketContext(), protocol, handle);
    }
    // Only a broken socket fails to move; it is closed, so its run ends at once instead of reading on
    // a context of several threads, which the channel's readiness wait does not allow.
    tcp::socket broken = stream.release_socket();
    broken.close(ec);
    return broken;
}
inline TlsStream&& OnSocketContext(Shared&, TlsStream& stream) {
    return std::move(stream);
}
template <class Stream>
using SocketLayerOf =
    std::decay_t<decltype(OnSocketContext(std::declval<Shared&>(), std::declval<Stream&>()))>;

// An open WebSocket's life, in a coroutine of its own on the socket's context: the connection's
// coroutines end with the handshake, so their frames (the HTTP parser and buffer, the upgrade request)
// are not kept as long as the socket. A session that throws closes its socket, as any failure would.
template <class Stream>
awaitable<void> RunSocket(Shared& shared, std::shared_ptr<Connection> connection,
                          std::shared_ptr<Channel<Stream>> channel, std::shared_ptr<SocketSession> session) {
    try {
        session->OnOpen(channel);
        co_await channel->Run(*session);
    } catch (const std::exception& e) {
        ReportSocketFailure(e);
        channel->Shut();
    }
    try {
        session->OnClose();
    } catch (const std::exception& e) {
        ReportSocketFailure(e);
    }
    // The connection's record belongs to its strand, where shutting down reads it.
    net::post(connection->executor, [&shared, connection] {
        connection->close = nullptr;
        shared.Unregister(connection);
    });
}

template <class Stream>
awaitable<bool> Upgrade(Shared& shared, const std::shared_ptr<Connection>& connection, Stream& stream,
                        http::request<http::string_body> req) {
    ErrorCode ec;
    auto deciding = [&shared, request = ToRequest(req, connection->address)] {
        return shared.Decide(request);
    };
    auto decision = co_await shared.Away<std::variant<std::shared_ptr<SocketSession>, HttpResponse>>(
        stream.get_executor(), deciding);
    if (auto* refusal = std::get_if<HttpResponse>(&decision)) {
        co_await Write(shared, stream, *refusal, req.version(), false, ec);
        co_return false;
    }
    auto session = std::get<std::shared_ptr<SocketSession>>(decision);
    beast::get_lowest_layer(stream).expires_never();
    {
        // Beast answers the handshake (within its time limit) on the connection's own stream.
        websocket::stream<Stream&> handshake(stream);
        handshake.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
        co_await handshake.async_accept(req, net::redirect_error(use_awaitable, ec));
    }
    if (ec) co_return false;
    auto channel =
        std::make_shared<Channel<SocketLayerOf<Stream>>>(OnSocketContext(shared, stream), shared.options);
    connection->close = [channel] { channel->Close(); };
    connection->idle = true;
    auto executor = channel->Executor();
    net::co_spawn(executor, RunSocket(shared, connection, std::move(channel), std::move(session)),
                  net::detached);
    co_return true;
}

template <class Stream>
awaitable<bool> ServeHttp(Shared& shared, const std::shared_ptr<Connection>& connection, Stream& stream) {
    beast::flat_buffer buffer;
    auto& tcpLayer = beast::get_lowest_layer(stream);
    while (!shared.stopping) {
        ErrorCode ec;
        http::request_parser<http::string_body> parser;
        parser.body_limit(shared.options.bodyLimit);
        parser.header_limit(16 * 1024);
        connection->idle = buffer.size() == 0;
        tcpLayer.expires_after(std::chrono::seconds(shared.options.idleTimeoutSeconds));
        co_await http::async_read_header(stream, buffer, parser, net::redirect_error(use_awaitable, ec));
        connection->idle = false;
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
        // The upgrade request's leftover bytes, if any, are not the socket's: a client waits for the
        // handshake's answer before it speaks.
        if (websocket::is_upgrade(parser.get()))
            co_return co_await Upgrade(shared, connection, stream, parser.release());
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
        auto answering = [&shared, request = ToRequest(req, connection->address)] {
            return shared.Answer(request);
        };
        HttpResponse answer = co_await shared.Away<HttpResponse>(stream.get_executor(), answering);
        bool keepAlive = req.keep_alive() && !shared.stopping;
        co_await Write(shared, stream, answer, req.version(), keepAlive, ec, req.method() == http::verb::head);
        if (ec || !keepAlive) break;
    }
    co_await Shutdown(stream);
    co_return false;
}

}  // namespace server::transport
