#pragma once
// A real WebSocket client over loopback for the relay tests: texts arrive on a reader thread and wait in a
// queue until the test takes them.
#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace servertest {

class WsClient {
  public:
    WsClient();
    ~WsClient();
    // Opens ws://127.0.0.1:port + target; false when the upgrade is refused. A client that does not read
    // lets the server's messages pile up, as a stalled phone would.
    bool Connect(int port, const std::string& target, bool read = true);
    void Send(const std::string& text);
    // The next text, or nullopt when none came in time or the socket closed.
    std::optional<std::string> Receive(std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // True once the server has closed the socket (waits up to `timeout`).
    bool WaitClosed(std::chrono::milliseconds timeout = std::chrono::seconds(5));
    void Close();

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace servertest
