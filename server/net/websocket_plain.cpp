// The WebSocket over plain TCP.
#include "server/net/http_session.h"

namespace server::transport {

template awaitable<bool> Upgrade(Shared&, const std::shared_ptr<Connection>&, beast::tcp_stream&,
                                 http::request<http::string_body>);

}  // namespace server::transport
