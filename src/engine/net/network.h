#pragma once
#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>

namespace engine::net {

// One event context for network work and the TLS settings its connections share. The game's main one
// is polled once a frame (Poll never blocks); a helper thread may own another and Run it.
class Network {
  public:
    Network();
    ~Network();
    Network(const Network&) = delete;
    Network& operator=(const Network&) = delete;

    // Runs every handler that is ready now, without waiting; returns how many ran.
    std::size_t Poll();
    // Runs handlers until no work is left (a helper thread's own network only).
    std::size_t Run();
    // Requests started and not yet answered.
    std::size_t InFlight() const;

    // Trusts this PEM file of certificates as well as the system's store (a self-hosted server with its
    // own certificate). False with the reason in `error` when the file cannot be used.
    bool AddCaFile(const std::filesystem::path& file, std::string& error);

    struct Impl;
    Impl& Internals() { return *impl_; }

  private:
    std::unique_ptr<Impl> impl_;
};

// The network the frame loop polls.
Network& MainNetwork();

}  // namespace engine::net
