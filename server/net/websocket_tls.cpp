// The WebSocket over TLS.
#include "server/net/http_session.h"

#include <boost/asio/ssl.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket/ssl.hpp>

namespace server::transport {

template awaitable<void> Upgrade(Shared&, Connection&, TlsStream&, beast::flat_buffer&,
                                 http::request<http::string_body>);

}  // namespace server::transport
