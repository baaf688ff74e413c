/*
 * Runs one blocking WebSocket connection for a test. Connect opens the socket, performs the
 * upgrade and normally starts a thread in Impl::Read, which queues messages under a mutex; Receive
 * and WaitClosed wait on the condition variable for a message or the closed flag. Send writes from
 * the caller's thread and drops errors. Close shuts the socket so that the blocked read fails,
 * then joins the thread.
 */
#include <utility>  // first: Boost 1.74's asio headers use std::exchange without including it

#include "ws_client.h"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
// GCC 12 with the sanitizers' instrumentation calls the boost::optional that Beast's response parser
// returns for the content length "maybe uninitialized" (http/impl/basic_parser.hpp), in Boost's own code.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#pragma GCC diagnostic pop
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace servertest {
namespace net = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;

struct WsClient::Impl {
    net::io_context ioc;
    websocket::stream<tcp::socket> ws{ioc};
    std::thread reader;
    std::mutex lock;
    std::condition_variable arrived;
    std::deque<std::string> texts;
    bool closed = false;

    void Read() {
        for (;;) {
            beast::flat_buffer buffer;
            beast::error_code ec;
            ws.read(buffer, ec);
            // Taken only after the blocking read returns; held during it, Receive could not empty
            // the queue.
            std::lock_guard guard(lock);
            if (ec) {
                closed = true;
                arrived.notify_all();
                return;
            }
            texts.push_back(beast::buffers_to_string(buffer.data()));
            arrived.notify_all();
        }
    }
};

WsClient::WsClient() : impl_(std::make_unique<Impl>()) {}

WsClient::~WsClient() {
    Close();
}

bool WsClient::Connect(int port, const std::string& target, bool read) {
    Impl& d = *impl_;
    beast::error_code ec;
    beast::get_lowest_layer(d.ws).connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), port), ec);
    if (ec) return false;
    // 16 << 20 is 16,777,216 bytes. A larger message makes the read fail, which counts as closed.
    d.ws.read_message_max(16 << 20);
    d.ws.handshake("127.0.0.1:" + std::to_string(port), target, ec);
    if (ec) return false;
    if (read) d.reader = std::thread([&d] { d.Read(); });
    return true;
}

void WsClient::Send(const std::string& text) {
    beast::error_code ec;
    impl_->ws.text(true);
    impl_->ws.write(net::buffer(text), ec);
}

std::optional<std::string> WsClient::Receive(std::chrono::milliseconds timeout) {
    Impl& d = *impl_;
    std::unique_lock guard(d.lock);
    d.arrived.wait_for(guard, timeout, [&d] { return !d.texts.empty() || d.closed; });
    // Tests the queue and not the flag, so messages that arrived before the close are still handed
    // out.
    if (d.texts.empty()) return std::nullopt;
    std::string text = std::move(d.texts.front());
    d.texts.pop_front();
    return text;
}

bool WsClient::WaitClosed(std::chrono::milliseconds timeout) {
    Impl& d = *impl_;
    std::unique_lock guard(d.lock);
    // Only Read sets the flag, so a client connected with read = false waits the full timeout and
    // gets false.
    return d.arrived.wait_for(guard, timeout, [&d] { return d.closed; });
}

void WsClient::Close() {
    Impl& d = *impl_;
    beast::error_code ec;
    beast::get_lowest_layer(d.ws).shutdown(tcp::socket::shutdown_both, ec);
    beast::get_lowest_layer(d.ws).close(ec);
    // Not joinable after a failed Connect, without a reader or on a second Close, such as the
    // destructor's.
    if (d.reader.joinable()) d.reader.join();
}

}  // namespace servertest
