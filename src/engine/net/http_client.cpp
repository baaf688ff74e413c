#include "engine/net/http_client.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/host_name_verification.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <openssl/err.h>

#include "engine/log.h"
#include "engine/net/network_impl.h"

namespace engine::net {
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using boost::system::error_code;

namespace {

using PlainStream = ConnectionPool::PlainStream;
using TlsStream = ConnectionPool::TlsStream;

std::unique_ptr<PlainStream> MakeStream(Network::Impl& net, PlainStream*) {
    return std::make_unique<PlainStream>(net.io);
}
std::unique_ptr<TlsStream> MakeStream(Network::Impl& net, TlsStream*) {
    return std::make_unique<TlsStream>(net.io, net.tls.Context());
}

// What a kept connection the server closed while it sat idle shows at the write or the first read.
bool ClosedByPeer(error_code ec) {
    return ec == http::error::end_of_stream || ec == asio::error::eof ||
           ec == asio::error::connection_reset || ec == asio::error::broken_pipe ||
           ec == asio::error::connection_aborted || ec == asio::ssl::error::stream_truncated;
}

// One request from resolving (or taking a kept connection) to the answer. Each step's handler starts the
// next; the first failure, or the deadline, ends the call. `done` is called exactly once.
template <typename Stream>
class Call : public std::enable_shared_from_this<Call<Stream>> {
  public:
    Call(Network::Impl& net, Url url, HttpRequest request, std::function<void(HttpReply)> done)
        : net(net),
          url(std::move(url)),
          poolKey((this->url.tls ? "https://" : "http://") + this->url.host + ":" + this->url.port),
          done(std::move(done)),
          resolver(net.io),
          deadline(net.io) {
        message.method_string(request.method);
        message.target(this->url.target);
        message.version(11);
        const bool defaultPort = this->url.port == (this->url.tls ? "443" : "80");
        const bool ipv6 = this->url.host.find(':') != std::string::npos;
        std::string host = ipv6 ? "[" + this->url.host + "]" : this->url.host;
        message.set(http::field::host, defaultPort ? host : host + ":" + this->url.port);
        message.set(http::field::user_agent, "Brakmoor");
        for (const auto& [name, value] : request.headers) message.set(name, value);
        if (!request.body.empty() || request.method == "POST") {
            message.body() = std::move(request.body);
            message.prepare_payload();
        }
        timeout = std::chrono::milliseconds(static_cast<long long>(request.timeoutSeconds * 1000));
    }

    void Start() {
        auto self = this->shared_from_this();
        deadline.expires_after(timeout);
        deadline.async_wait([self](error_code ec) {
            if (ec || self->finished) return;
            self->timedOut = true;
            self->resolver.cancel();
            if (self->stream) beast::get_lowest_layer(*self->stream).close();
        });
        stream = net.pool.Take<Stream>(poolKey);
        reused = stream != nullptr;
        if (reused) return Write();
        Connect();
    }

  private:
    void Connect() {
        auto self = this->shared_from_this();
        stream = MakeStream(net, static_cast<Stream*>(nullptr));
        if constexpr (std::is_same_v<Stream, TlsStream>) {
            // The name the certificate must carry, sent as SNI too.
            if (!SSL_set_tlsext_host_name(stream->native_handle(), url.host.c_str()))
                return Fail(error_code(static_cast<int>(::ERR_get_error()), asio::error::get_ssl_category()));
            stream->set_verify_callback(asio::ssl::host_name_verification(url.host));
        }
        resolver.async_resolve(url.host, url.port, [self](error_code ec, tcp::resolver::results_type results) {
            if (ec) return self->Fail(ec);
            beast::get_lowest_layer(*self->stream)
                .async_connect(results, [self](error_code ec, const tcp::endpoint&) { self->OnConnect(ec); });
        });
    }

    void OnConnect(error_code ec) {
        if (ec) return Fail(ec);
        auto self = this->shared_from_this();
        beast::get_lowest_layer(*stream).socket().set_option(tcp::no_delay(true), ec);
        if constexpr (std::is_same_v<Stream, TlsStream>) {
            stream->async_handshake(asio::ssl::stream_base::client, [self](error_code ec) {
                if (ec) return self->Fail(ec);
                self->Write();
            });
        } else {
            Write();
        }
    }

    void Write() {
        auto self = this->shared_from_this();
        buffer.clear();
        parser.emplace();
        parser->body_limit(MaxReplyBytes);
        parser->skip(message.method() == http::verb::head);  // a HEAD answer names a length it never sends
        http::async_write(*stream, message, [self](error_code ec, std::size_t) {
            if (ec) return self->FailOrResend(ec);
            http::async_read(*self->stream, self->buffer, *self->parser,
                             [self](error_code ec, std::size_t) { self->OnRead(ec); });
        });
    }

    void OnRead(error_code ec) {
        if (ec) return FailOrResend(ec);
        auto& answer = parser->get();
        HttpReply reply;
        reply.status = static_cast<long>(answer.result_int());
        reply.body = std::move(answer.body());
        if (!reply.Ok())
            reply.error = "HTTP " + std::to_string(reply.status) + " " + std::string(answer.reason());
        // Kept only when both sides want it and nothing beyond this answer arrived.
        if (!timedOut && message.keep_alive() && parser->keep_alive() && parser->is_done() &&
            buffer.size() == 0)
            net.pool.Put(poolKey, std::move(stream));
        Finish(std::move(reply));
    }

    // A kept connection that ended before any byte of the answer was closed by the server while idle, as
    // it may at any time: the request goes once more, on a new connection and within the same deadline
    // (as browsers do). A time-out is never resent: the server may be working on it.
    void FailOrResend(error_code ec) {
        if (!reused || timedOut || finished || parser->got_some() || !ClosedByPeer(ec)) return Fail(ec);
        reused = false;
        Connect();
    }

    void Fail(error_code ec) {
        HttpReply reply;
        // After a timeout the pending step only reports that it was aborted, so the timeout's own
        // text takes its place.
        reply.error = timedOut ? error_code(beast::error::timeout).message() : ec.message();
        Finish(std::move(reply));
    }

    void Finish(HttpReply reply) {
        if (finished) return;
        finished = true;
        deadline.cancel();
        stream.reset();  // closes a connection that was not kept
        --net.inFlight;
        if (done) done(std::move(reply));
    }

    Network::Impl& net;
    Url url;
    std::string poolKey;
    std::function<void(HttpReply)> done;
    tcp::resolver resolver;
    std::unique_ptr<Stream> stream;
    bool reused = false;
    asio::steady_timer deadline;
    std::chrono::milliseconds timeout{10'000};
    http::request<http::string_body> message;
    beast::flat_buffer buffer;
    std::optional<http::response_parser<http::string_body>> parser;
    bool finished = false, timedOut = false;
};

template <typename Stream>
void Begin(Network::Impl& net, Url url, HttpRequest request, std::function<void(HttpReply)> done) {
    // The count rises only after the Call is built, so a constructor that throws leaves it
    // unchanged, and before Start, because Finish lowers it again.
    auto call = std::make_shared<Call<Stream>>(net, std::move(url), std::move(request), std::move(done));
    ++net.inFlight;
    call->Start();
}

}  // namespace

void Send(HttpRequest request, std::function<void(HttpReply)> done, Network& network) {
    Network::Impl& net = network.Internals();
    auto url = Url::Parse(request.url);
    if (!url) {
        // Answered through the context like every other failure, never from inside Send.
        std::string error = "not an http or https address: " + request.url;
        // No Call exists on this path, so InFlight() does not count the waiting answer; it still
        // takes a Poll() or Run() to deliver it.
        asio::post(net.io, [done = std::move(done), error] {
            if (done) done(HttpReply{0, "", error});
        });
        return;
    }
    try {
        if (url->tls)
            Begin<TlsStream>(net, std::move(*url), std::move(request), std::move(done));
        else
            Begin<PlainStream>(net, std::move(*url), std::move(request), std::move(done));
    } catch (const std::exception& e) {
        // A header value Beast refuses, or no memory: the request cannot start.
        Log::Warn(std::string("an HTTP request could not start: ") + e.what());
        asio::post(net.io, [done = std::move(done), error = std::string(e.what())] {
            if (done) done(HttpReply{0, "", error});
        });
    }
}

}  // namespace engine::net
