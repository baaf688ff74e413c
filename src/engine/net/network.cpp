#include "engine/net/network_impl.h"

#include <openssl/crypto.h>

#include "engine/log.h"

namespace engine::net {

// OpenSSL is started here, before the helper thread: its clean-up at the program's exit is then
// registered before the main network's destructor, so it runs after that destructor has waited for the
// thread rather than under a reading still under way. (An empty set of options would start nothing.)
TlsSettings::TlsSettings() {
    OPENSSL_init_crypto(OPENSSL_INIT_LOAD_CRYPTO_STRINGS, nullptr);
    loading_ = std::async(std::launch::async, [] {
        auto context = std::make_unique<boost::asio::ssl::context>(boost::asio::ssl::context::tls_client);
        boost::system::error_code ec;
        context->set_default_verify_paths(ec);
        if (ec) Log::Warn("the system's certificate store cannot be read: " + ec.message());
        context->set_verify_mode(boost::asio::ssl::verify_peer);
        return context;
    });
}

boost::asio::ssl::context& TlsSettings::Context() {
    if (!context_) context_ = loading_.get();
    return *context_;
}

Network::Network() : impl_(std::make_unique<Impl>()) {}

Network::~Network() = default;

std::size_t Network::Poll() {
    // A context that ran out of work stays stopped until restarted; a new request may arrive later.
    if (impl_->io.stopped()) impl_->io.restart();
    impl_->pool.CloseExpired();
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
    impl_->tls.Context().load_verify_file(file.string(), ec);
    if (ec) error = "cannot use the certificate file " + file.string() + ": " + ec.message();
    return !ec;
}

Network& MainNetwork() {
    static Network network;
    return network;
}

}  // namespace engine::net
