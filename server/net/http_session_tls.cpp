// HTTP over TLS.
#include "server/net/http_session.h"

#include <boost/asio/ssl.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket/ssl.hpp>

namespace server::transport {

awaitable<void> Shutdown(TlsStream& stream) {
    ErrorCode ec;
    // The TLS closing exchange waits for the peer, so a two-second deadline keeps a silent client
    // from holding the connection; its error is ignored.
    beast::get_lowest_layer(stream).expires_after(std::chrono::seconds(2));
    co_await stream.async_shutdown(net::redirect_error(use_awaitable, ec));
}

template awaitable<bool> ServeHttp(Shared&, const std::shared_ptr<Connection>&, TlsStream&);

}  // namespace server::transport
