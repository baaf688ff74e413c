#pragma once
// For .cpp files only (the network code and its helper threads): it pulls in Asio, slow to compile.
#include <utility>  // Boost 1.74's Asio uses std::exchange without including it

#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ssl/context.hpp>

#include "engine/net/network.h"

namespace engine::net {

struct Network::Impl {
    boost::asio::io_context io{1};
    boost::asio::ssl::context tls{boost::asio::ssl::context::tls_client};
    std::atomic<std::size_t> inFlight{0};
};

}  // namespace engine::net
