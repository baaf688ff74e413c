/*
 * Owns the event context and TLS settings behind a Network and drives its handlers. Poll and Run
 * execute the steps that the HTTP and WebSocket code queue on the context, so connections make no
 * progress between those calls.
 */
#include "engine/net/network_impl.h"

#include "engine/log.h"

namespace engine::net {

Network::Network() : impl_(std::make_unique<Impl>()) {
    boost::system::error_code ec;
    impl_->tls.set_default_verify_paths(ec);
    if (ec) Log::Warn("the system's certificate store cannot be read: " + ec.message());
    // OpenSSL clients do not verify the server by default. This is set before any stream exists
    // because a TLS stream takes its verify mode from the context when it is created.
    impl_->tls.set_verify_mode(boost::asio::ssl::verify_peer);
}

Network::~Network() = default;

std::size_t Network::Poll() {
    // A context that ran out of work stays stopped until restarted; a new request may arrive later.
    if (impl_->io.stopped()) impl_->io.restart();
    return impl_->io.poll();
}

std::size_t Network::Run() {
    if (impl_->io.stopped()) impl_->io.restart();
    return impl_->io.run();
}

std::size_t Network::InFlight() const {
    return impl_->inFlight.load();
}

bool Network::AddCaFile(const std::filesystem::path& file, std::string& error) {
    boost::system::error_code ec;
    impl_->tls.load_verify_file(file.string(), ec);
    if (ec) error = "cannot use the certificate file " + file.string() + ": " + ec.message();
    return !ec;
}

Network& MainNetwork() {
    static Network network;
    return network;
}

}  // namespace engine::net
