#pragma once
// The one WebSocket to the match relay, kept open across rooms. It is opened when a room needs it;
// texts sent meanwhile wait for it in order, and a socket that closes drops what still waits.
// Everything runs on the main thread, inside the frame loop's network poll.
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace engine::net {
class WebSocket;
}

namespace online {

class RelaySocket {
  public:
    RelaySocket();
    // Aborts the socket; no handler is called afterwards.
    ~RelaySocket();
    RelaySocket(const RelaySocket&) = delete;
    RelaySocket& operator=(const RelaySocket&) = delete;

    // ---- set by the owner; run inside the network's poll ----
    std::function<void(const std::string& text)> OnText;
    // The open socket closed (a socket that never opened reports through Open's done).
    std::function<void()> OnLost;

    // done(true) at once when open; else opens `url` and answers done(ok) once it is open or failed.
    // Every caller while one socket is being opened waits for that one.
    void Open(const std::string& url, std::function<void(bool ok)> done);
    bool IsOpen() const;
    // Sends the text after those already waiting; it waits for an open socket.
    void Send(std::string text);

  private:
    void Pump();
    void Closed(engine::net::WebSocket* socket, const std::string& error);

    std::unique_ptr<engine::net::WebSocket> ws;
    // The socket being opened, and who waits for it.
    std::unique_ptr<engine::net::WebSocket> dialing;
    std::vector<std::function<void(bool)>> dialWaiters;
    // Texts waiting for an open socket.
    std::deque<std::string> outbox;
};

}  // namespace online
