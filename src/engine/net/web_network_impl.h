#pragma once
// The browser side of Network: the browser runs fetches and sockets itself and calls back between two
// frames; each answer waits here until the frame loop polls, so handlers run where they do on a desktop.
#include <cstddef>
#include <deque>
#include <functional>

#include "engine/net/network.h"

namespace engine::net {

struct Network::Impl {
    std::deque<std::function<void()>> ready;
    std::size_t inFlight = 0;

    void Post(std::function<void()> handler) { ready.push_back(std::move(handler)); }
};

}  // namespace engine::net
