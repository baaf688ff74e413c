#include "engine/net/web_socket.h"

#include <openssl/err.h>
#include <array>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/host_name_verification.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <deque>

#include "engine/log.h"
#include "engine/net/http_client.h"
#include "engine/net/network_impl.h"

namespace engine::net {
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using boost::system::error_code;

// What the owner sees of a connection, whatever its stream. The connection outlives its owner while
// handlers are still queued; `owner` is cleared when the owner goes, so those handlers call nobody.
struct WebSocket::Impl {
    virtual ~Impl() = default;
    virtual void Start(Url url, DoneFn done, double timeoutSeconds) = 0;
    virtual void Send(std::string text) = 0;
    // Drops the connection at once.
    virtual void Abort() = 0;

    WebSocket* owner = nullptr;
    // True from OnOpen until Finish; texts are accepted only in that span.
    bool open = false;
    bool finished = false;
    // The front is the text being written. Adding to a deque's end leaves references to its
    // elements valid, so Send can queue more while the write still points at the front.
    std::deque<std::string> outbox;
};

namespace {

using PlainStream = websocket::stream<beast::tcp_stream>;
using TlsStream = websocket::stream<beast::ssl_stream<beast::tcp_stream>>;

PlainStream MakeStream(Network::Impl& net, PlainStream*) {
    return PlainStream(net.io);
}
TlsStream MakeStream(Network::Impl& net, TlsStream*) {
    return TlsStream(net.io, net.tls.Context());
}

// One connection: resolve, connect, TLS, upgrade, then a read loop and a write queue. Each step's
// handler starts the next; the first failure ends the connection and tells the owner once.
template <typename Stream>
class Connection : public WebSocket::Impl, public std::enable_shared_from_this<Connection<Stream>> {
  public:
    explicit Connection(Network::Impl& net)
        : resolver(net.io), ws(MakeStream(net, static_cast<Stream*>(nullptr))), deadline(net.io) {}

    void Start(Url target, WebSocket::DoneFn onConnected, double timeoutSeconds) override {
        url = std::move(target);
        connected = std::move(onConnected);
        auto self = this->shared_from_this();
        deadline.expires_after(std::chrono::milliseconds(static_cast<long long>(timeoutSeconds * 1000)));
        deadline.async_wait([self](error_code ec) {
            // This deadline limits only the way to an open socket; once open, the idle timeout set
            // in OnOpen takes over.
            if (ec || self->open || self->finished) return;
            self->timedOut = true;
            // Whichever step is pending now completes with an error, and its handler reports the
            // timeout through Fail.
            self->resolver.cancel();
            self->CloseTransport();
        });
        if constexpr (std::is_same_v<Stream, TlsStream>) {
            // The name the certificate must carry, sent as SNI too.
            if (!SSL_set_tlsext_host_name(ws.next_layer().native_handle(), url.host.c_str()))
                return Fail(error_code(static_cast<int>(::ERR_get_error()), asio::error::get_ssl_category()));
            // next_layer() is the TLS stream under the websocket; get_lowest_layer() reaches the
            // TCP stream beneath both.
            ws.next_layer().set_verify_callback(asio::ssl::host_name_verification(url.host));
        }
        resolver.async_resolve(
            url.host, url.port, [self](error_code ec, tcp::resolver::results_type results) {
                if (ec) return self->Fail(ec);
                beast::get_lowest_layer(self->ws).async_connect(
                    results, [self](error_code ec, const tcp::endpoint&) { self->OnConnect(ec); });
            });
    }

    // Beast allows one write at a time. With A, B and C sent in a row, A starts at once, B and C
    // wait, and the handler that completes A starts B.
    void Send(std::string text) override {
        if (!open || finished) return;
        outbox.push_back(std::move(text));
        if (!writing) WriteNext();
    }

    // Clearing `owner` comes first: the cancelled steps still run their handlers, which go through
    // Fail and Finish but then find nobody to call.
    void Abort() override {
        owner = nullptr;
        deadline.cancel();
        resolver.cancel();
        CloseTransport();
    }

  private:
    void OnConnect(error_code ec) {
        if (ec) return Fail(ec);
        auto self = this->shared_from_this();
        beast::get_lowest_layer(ws).socket().set_option(tcp::no_delay(true), ec);
        if constexpr (std::is_same_v<Stream, TlsStream>) {
            ws.next_layer().async_handshake(asio::ssl::stream_base::client, [self](error_code ec) {
                if (ec) return self->Fail(ec);
                self->Upgrade();
            });
        } else {
            Upgrade();
        }
    }

    void Upgrade() {
        auto self = this->shared_from_this();
        // Builds the Host value for the upgrade: the port appears only when it is not the scheme's
        // default, and an IPv6 host is bracketed, as in "[::1]:7350".
        const bool defaultPort = url.port == (url.tls ? "443" : "80");
        const bool ipv6 = url.host.find(':') != std::string::npos;
        std::string host = ipv6 ? "[" + url.host + "]" : url.host;
        if (!defaultPort) host += ":" + url.port;
        // Beast calls the decorator while it builds the upgrade request, so it must be set before
        // async_handshake.
        ws.set_option(websocket::stream_base::decorator([](websocket::request_type& request) {
            request.set(beast::http::field::user_agent, "Brakmoor");
        }));
        ws.async_handshake(host, url.target, [self](error_code ec) {
            if (ec) return self->Fail(ec);
            self->OnOpen();
        });
    }

    void OnOpen() {
        deadline.cancel();
        if (finished) return;
        open = true;
        // The server pings a quiet socket; a server that goes silent for this long is gone.
        websocket::stream_base::timeout timeouts{};
        timeouts.handshake_timeout = std::chrono::seconds(10);
        // With keep_alive_pings on, Beast sends a ping after half of this time without traffic,
        // here 15 seconds. If the silence lasts the full 30, the pending read fails and ends the
        // connection.
        timeouts.idle_timeout = std::chrono::seconds(30);
        timeouts.keep_alive_pings = true;
        ws.set_option(timeouts);
        // `open` is already true, so the callback may call Send. Emptying `connected` also tells
        // Finish that the socket did open, so a later end goes to OnClose.
        if (auto done = std::exchange(connected, {}); done && owner) done("");
        if (!finished) ReadNext();
    }

    void ReadNext() {
        auto self = this->shared_from_this();
        ws.async_read_some(asio::buffer(chunk),
                           [self](error_code ec, std::size_t bytes) { self->OnRead(ec, bytes); });
    }

    // Handles one piece of a message, which may need several reads, and starts the next read. A
    // close frame from the server arrives as error::closed and counts as a normal end with an
    // empty error.
    void OnRead(error_code ec, std::size_t bytes) {
        if (ec == websocket::error::closed) return Finish("");
        if (ec) return Fail(ec);
        // Tested before appending, so `message` never grows past the limit: 60000 bytes held plus
        // 16384 new ones make 76384, over 65536, while exactly 65536 still passes.
        if (message.size() + bytes > WebSocket::MaxMessageBytes) {
            Log::Warn("the server sent a socket message over " + std::to_string(WebSocket::MaxMessageBytes) +
                      " bytes; closing the socket");
            CloseTransport();
            return Finish("an incoming message was too large");
        }
        message.append(chunk.data(), bytes);
        if (ws.is_message_done()) {
            // Emptied before the callback runs, so the next message starts from nothing.
            std::string text = std::exchange(message, {});
            if (owner && owner->OnText) owner->OnText(std::move(text));
        }
        if (!finished) ReadNext();
    }

    void WriteNext() {
        writing = true;
        auto self = this->shared_from_this();
        // Marks outgoing messages as text rather than binary.
        ws.text(true);
        ws.async_write(asio::buffer(outbox.front()), [self](error_code ec, std::size_t) {
            self->outbox.pop_front();
            self->writing = false;
            if (ec) {
                // The read under way fails too once the transport is shut, and that ends the connection.
                self->CloseTransport();
                if (self->owner && self->owner->OnSendFailed) self->owner->OnSendFailed(ec.message());
                return;
            }
            if (!self->outbox.empty() && !self->finished) self->WriteNext();
        });
    }

    void Fail(error_code ec) {
        Finish(timedOut ? error_code(beast::error::timeout).message() : ec.message());
    }

    // Tells the owner once: the connect callback when the socket never opened, else OnClose.
    void Finish(const std::string& error) {
        if (finished) return;
        finished = true;
        open = false;
        deadline.cancel();
        CloseTransport();
        // The text being written stays until its write completes: the write still reads from it, and its
        // completion takes it off the queue.
        outbox.erase(outbox.begin() + (writing ? 1 : 0), outbox.end());
        if (auto done = std::exchange(connected, {})) {
            if (owner) done(error.empty() ? "the server closed the socket" : error);
            return;
        }
        if (owner && owner->OnClose) owner->OnClose(error);
    }

    // Shuts the TCP socket without a close frame, which makes pending reads and writes complete
    // with an error. Several paths may call it for one connection, so the result of closing is
    // ignored.
    void CloseTransport() {
        error_code ignored;
        beast::get_lowest_layer(ws).socket().close(ignored);
    }

    Url url;
    WebSocket::DoneFn connected;
    tcp::resolver resolver;
    Stream ws;
    asio::steady_timer deadline;
    // A member because the read fills it after ReadNext has returned.
    std::array<char, WebSocket::ReceiveBufferBytes> chunk{};
    std::string message;
    bool writing = false, timedOut = false;
};

}  // namespace

WebSocket::WebSocket(Network& network) : network_(network) {}

WebSocket::~WebSocket() {
    // Only the link to the owner and the transport end here; handlers still queued keep the
    // Connection alive until they have run.
    if (impl_) impl_->Abort();
}

void WebSocket::Connect(const std::string& address, DoneFn done, double timeoutSeconds) {
    Network::Impl& net = network_.Internals();
    // The socket's address is an HTTP one with the socket's scheme.
    std::optional<Url> url;
    if (address.starts_with("wss://"))
        url = Url::Parse("https://" + address.substr(6));
    else if (address.starts_with("ws://"))
        url = Url::Parse("http://" + address.substr(5));
    // impl_ is never reset, so a second Connect is refused even after the first connection has
    // closed.
    std::string refusal = impl_ ? "the socket was already used" : !url ? "not a ws or wss address" : "";
    if (!refusal.empty()) {
        // Answered through the context like every other failure, never from inside Connect.
        asio::post(net.io, [done = std::move(done), refusal] {
            if (done) done(refusal);
        });
        return;
    }
    std::shared_ptr<Impl> connection;
    if (url->tls)
        connection = std::make_shared<Connection<TlsStream>>(net);
    else
        connection = std::make_shared<Connection<PlainStream>>(net);
    // Must precede Start, since Finish tells nobody while `owner` is null.
    connection->owner = this;
    impl_ = connection;
    // The owner may be gone when the answer comes: then nobody is told.
    impl_->Start(std::move(*url), std::move(done), timeoutSeconds);
}

bool WebSocket::IsOpen() const {
    return impl_ && impl_->open && !impl_->finished;
}

void WebSocket::Send(std::string text) {
    if (impl_) impl_->Send(std::move(text));
}

}  // namespace engine::net
