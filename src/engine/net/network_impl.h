#pragma once
// For .cpp files only (the network code and its helper threads): it pulls in Asio, slow to compile.
#include <utility>  // Boost 1.74's Asio uses std::exchange without including it

#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ssl/context.hpp>
#include <future>
#include <memory>

#include "engine/net/connection_pool.h"
#include "engine/net/network.h"

namespace engine::net {

// The client's TLS settings. Reading the system's certificate store takes some 20 ms, longer than a
// frame, so a helper thread reads it from the network's creation on; the first TLS connection (or an
// added certificate file) waits for whatever is left of that, and so does a network that goes first.
class TlsSettings {
  public:
    TlsSettings();
    boost::asio::ssl::context& Context();

  private:
    std::future<std::unique_ptr<boost::asio::ssl::context>> loading_;
    std::unique_ptr<boost::asio::ssl::context> context_;
};

struct Network::Impl {
    boost::asio::io_context io{1};
    TlsSettings tls;
    std::atomic<std::size_t> inFlight{0};
    // After the context and the TLS settings its connections use, so it closes them first.
    ConnectionPool pool;
};

}  // namespace engine::net
