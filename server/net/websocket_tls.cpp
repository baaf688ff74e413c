// The WebSocket over TLS.
#include "server/net/http_session.h"

#include <boost/asio/ssl.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket/ssl.hpp>

namespace server::transport {

// Explicitly instantiates the Upgrade coroutine for TLS streams, so its body is compiled here with
// Beast's SSL support in view.
template awaitable<bool> Upgrade(Shared&, const std::shared_ptr<Connection>&, TlsStream&,
                                 http::request<http::string_body>);

}  // namespace server::transport
