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

using PlainStream = beast::tcp_stream;
using TlsStream = beast::ssl_stream<beast::tcp_stream>;

PlainStream MakeStream(Network::Impl& net, PlainStream*) {
    return PlainStream(net.io);
}
TlsStream MakeStream(Network::Impl& net, TlsStream*) {
    return TlsStream(net.io, net.tls.Context());
}

// One request from resolving to the answer. Each step's handler starts the next; the first failure, or
// the deadline, ends the call. `done` is called exactly once.
template <typename Stream>
class Call : public std::enable_shared_from_this<Call<Stream>> {
  public:
    Call(Network::Impl& net, Url url, HttpRequest request, std::function<void(HttpReply)> done)
        : net(net),
          url(std::move(url)),
          done(std::move(done)),
          resolver(net.io),
          stream(MakeStream(net, static_cast<Stream*>(nullptr))),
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
        parser.body_limit(MaxReplyBytes);
        timeout = std::chrono::milliseconds(static_cast<long long>(request.timeoutSeconds * 1000));
    }

    void Start() {
        auto self = this->shared_from_this();
        deadline.expires_after(timeout);
        deadline.async_wait([self](error_code ec) {
            if (ec || self->finished) return;
            self->timedOut = true;
            self->resolver.cancel();
            beast::get_lowest_layer(self->stream).close();
        });
        if constexpr (std::is_same_v<Stream, TlsStream>) {
            // The name the certificate must carry, sent as SNI too.
            if (!SSL_set_tlsext_host_name(stream.native_handle(), url.host.c_str()))
                return Fail(error_code(static_cast<int>(::ERR_get_error()), asio::error::get_ssl_category()));
            stream.set_verify_callback(asio::ssl::host_name_verification(url.host));
        }
        resolver.async_resolve(url.host, url.port, [self](error_code ec, tcp::resolver::results_type results) {
            if (ec) return self->Fail(ec);
            beast::get_lowest_layer(self->stream)
                .async_connect(results, [self](error_code ec, const tcp::endpoint&) { self->OnConnect(ec); });
        });
    }

  private:
    void OnConnect(error_code ec) {
        if (ec) return Fail(ec);
        auto self = this->shared_from_this();
        beast::get_lowest_layer(stream).socket().set_option(tcp::no_delay(true), ec);
        if constexpr (std::is_same_v<Stream, TlsStream>) {
            stream.async_handshake(asio::ssl::stream_base::client, [self](error_code ec) {
                if (ec) return self->Fail(ec);
                self->Write();
            });
        } else {
            Write();
        }
    }

    void Write() {
        auto self = this->shared_from_this();
        http::async_write(stream, message, [self](error_code ec, std::size_t) {
            if (ec) return self->Fail(ec);
            http::async_read(self->stream, self->buffer, self->parser,
                             [self](error_code ec, std::size_t) { self->OnRead(ec); });
        });
    }

    void OnRead(error_code ec) {
        if (ec) return Fail(ec);
        auto& answer = parser.get();
        HttpReply reply;
        reply.status = static_cast<long>(answer.result_int());
        reply.body = std::move(answer.body());
        if (!reply.Ok())
            reply.error = "HTTP " + std::to_string(reply.status) + " " + std::string(answer.reason());
        Finish(std::move(reply));
    }

    void Fail(error_code ec) {
        HttpReply reply;
        reply.error = timedOut ? error_code(beast::error::timeout).message() : ec.message();
        Finish(std::move(reply));
    }

    void Finish(HttpReply reply) {
        if (finished) return;
        finished = true;
        deadline.cancel();
        error_code ignored;
        beast::get_lowest_layer(stream).socket().close(ignored);
        --net.inFlight;
        if (done) done(std::move(reply));
    }

    Network::Impl& net;
    Url url;
    std::function<void(HttpReply)> done;
    tcp::resolver resolver;
    Stream stream;
    asio::steady_timer deadline;
    std::chrono::milliseconds timeout{10'000};
    http::request<http::string_body> message;
    beast::flat_buffer buffer;
    http::response_parser<http::string_body> parser;
    bool finished = false, timedOut = false;
};

template <typename Stream>
void Begin(Network::Impl& net, Url url, HttpRequest request, std::function<void(HttpReply)> done) {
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
