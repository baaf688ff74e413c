#include "engine/net/web_network_impl.h"

namespace engine::net {

Network::Network() : impl_(std::make_unique<Impl>()) {}

Network::~Network() = default;

std::size_t Network::Poll() {
    // Only what was ready when the poll began: a handler that posts more leaves it for the next frame.
    std::size_t ran = 0;
    for (std::size_t n = impl_->ready.size(); n > 0; --n, ++ran) {
        std::function<void()> handler = std::move(impl_->ready.front());
        impl_->ready.pop_front();
        handler();
    }
    return ran;
}

// The page has no helper threads to run a network of their own on.
std::size_t Network::Run() {
    return Poll();
}

std::size_t Network::InFlight() const {
    return impl_->inFlight;
}

// The browser checks certificates against its own store; a page cannot add one.
bool Network::AddCaFile(const std::filesystem::path& file, std::string& error) {
    error = "a browser trusts only its own certificates, not " + file.string();
    return false;
}

Network& MainNetwork() {
    static Network network;
    return network;
}

}  // namespace engine::net
