// The WebSocket over plain TCP.
#include "server/net/http_session.h"

namespace server::transport {

template awaitable<void> Upgrade(Shared&, Connection&, beast::tcp_stream&, beast::flat_buffer&,
                                 http::request<http::string_body>);

}  // namespace server::transport
