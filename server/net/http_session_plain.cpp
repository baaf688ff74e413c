// HTTP over plain TCP.
#include "server/net/http_session.h"

namespace server::transport {

// Ends only the sending side, after data already queued, and ignores failures since the connection
// is ending anyway.
awaitable<void> Shutdown(beast::tcp_stream& stream) {
    ErrorCode ec;
    stream.socket().shutdown(tcp::socket::shutdown_send, ec);
    co_return;
}

template awaitable<bool> ServeHttp(Shared&, const std::shared_ptr<Connection>&, beast::tcp_stream&);

}  // namespace server::transport
