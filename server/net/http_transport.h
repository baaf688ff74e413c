#pragma once
// The network side of the server: HTTP/1.1 with keep-alive, optional TLS, and WebSocket upgrades, all
// on one port. Asio and Beast stay inside http_transport.cpp; the rest of the server sees these types.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "server/net/frame_budget.h"

namespace server {

struct HttpRequest {
    std::string method;  // "GET", "POST", ...
    std::string path;    // without the query
    std::string query;   // the raw text after '?'
    std::string authorization;
    std::string body;
    std::string clientAddress;  // the connection's peer, for limits per client
    // What a browser tells: the origin of the page that sent the request (empty from the native game),
    // the host it was sent to, the method a CORS preflight asks for, the version of a file it holds
    // and the compressions it takes.
    std::string origin;
    std::string host;
    std::string preflightMethod;
    std::string ifNoneMatch;
    std::string acceptEncoding;
};

struct HttpResponse {
    int status = 200;
    std::string body;
    std::string contentType = "application/json";  // empty: none
    std::vector<std::pair<std::string, std::string>> headers = {};  // further header fields, each a line
    // A body shared by every answer that sends the same file, instead of `body`.
    std::shared_ptr<const std::string> sharedBody = nullptr;
};

// An open WebSocket; Send and Close may be called from any thread, also after the socket closed.
class SocketChannel {
  public:
    virtual ~SocketChannel() = default;
    // The text is shared, never changed: a relayed message goes to every recipient as one buffer.
    virtual void Send(std::shared_ptr<const std::string> text) = 0;
    void Send(std::string text) { Send(std::make_shared<const std::string>(std::move(text))); }
    virtual void Close() = 0;
};

// What happens on one WebSocket; every call for one socket comes in order, never two at once.
class SocketSession {
  public:
    virtual ~SocketSession() = default;
    virtual void OnOpen(std::shared_ptr<SocketChannel> channel) = 0;
    virtual void OnText(std::string_view text) = 0;
    virtual void OnClose() = 0;
};

class HttpHandler {
  public:
    virtual ~HttpHandler() = default;
    // Called on a network thread; handlers run in parallel on several threads.
    virtual HttpResponse Handle(const HttpRequest& request) = 0;
    // A WebSocket upgrade request: the session to run, or the answer that refuses it.
    virtual std::variant<std::shared_ptr<SocketSession>, HttpResponse> Upgrade(
        const HttpRequest& request) = 0;
};

struct TransportOptions {
    std::string bind = "127.0.0.1";
    int port = 0;
    int threads = 1;
    std::size_t bodyLimit = 1 << 20;
    int idleTimeoutSeconds = 60;
    int requestTimeoutSeconds = 15;
    std::string certFile;  // with keyFile: TLS on the port
    std::string keyFile;
    // WebSockets: the largest message, the bytes that may wait for a slow client before it is dropped,
    // and the silence (pings are sent at half of it) after which a socket closes.
    std::size_t socketMessageLimit = 64 * 1024;
    std::size_t socketQueueLimit = 1 << 20;
    int socketIdleTimeoutSeconds = 30;
    // Open connections from one client address, and in all; 0 in all means as many as the descriptor
    // limit leaves room for, with some kept for the database, the log and outgoing fetches.
    int connectionsPerAddress = 256;
    int connectionsMax = 0;
    // Frames and bytes a socket may send, whatever kind of frame carries them.
    transport::FrameLimits socketFrames;
};

class WorkPool;

class HttpTransport {
  public:
    // With `work`, the handler's calls run there and the connection awaits them, so a handler that
    // waits (on the database, say) never holds up a network thread; without, they run in place.
    HttpTransport(TransportOptions options, HttpHandler& handler, WorkPool* work = nullptr);
    ~HttpTransport();
    // Listens and starts the threads; returns the port (the chosen one when 0 was asked). Throws on failure.
    int Start();
    // Stops accepting, lets requests under way finish, closes every connection and joins the threads.
    void Stop();

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace server
