#pragma once
// A WebSocket client for text messages over Boost.Beast: "wss://" over TLS with the server's
// certificate and host name checked as for HTTPS, or "ws://" in the clear (a server on this machine).
// It is driven by a Network's poll, so every handler runs on the thread that polls it (the frame loop's
// main thread for the game).
//
// One message is sent at a time; texts sent meanwhile wait in order. Incoming frames are read into a
// 16 KiB buffer and gathered into the whole message; a message longer than MaxMessageBytes closes the
// socket with a warning, so a broken or hostile server cannot make the game hold any amount of memory.
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "engine/net/network.h"

namespace engine::net {

class WebSocket {
  public:
    static constexpr std::size_t ReceiveBufferBytes = 16384;
    // The relay server's own cap on one message.
    static constexpr std::size_t MaxMessageBytes = 64 * 1024;

    // Error text empty on success.
    using DoneFn = std::function<void(const std::string& error)>;

    explicit WebSocket(Network& network = MainNetwork());
    // Aborts the connection; no handler is called afterwards.
    ~WebSocket();
    WebSocket(const WebSocket&) = delete;
    WebSocket& operator=(const WebSocket&) = delete;

    // ---- set before Connect; called inside the network's poll ----
    // One whole text message.
    std::function<void(std::string text)> OnText;
    // The socket closed: empty after a close frame from the server, else what went wrong.
    // Called once, and last.
    std::function<void(const std::string& error)> OnClose;
    // A send failed (the socket is broken then, and closes).
    std::function<void(const std::string& error)> OnSendFailed;

    // Opens "ws://host:port/path?query" or "wss://..." and starts reading; done(error) once, within
    // `timeoutSeconds` (resolve, connect, TLS and the upgrade together).
    void Connect(const std::string& url, DoneFn done, double timeoutSeconds = 10);
    // The upgrade is done and the socket has not closed.
    bool IsOpen() const;
    // Sends one complete text frame after those already waiting; dropped when the socket is not open.
    void Send(std::string text);

    struct Impl;

  private:
    Network& network_;
    std::shared_ptr<Impl> impl_;
};

}  // namespace engine::net
