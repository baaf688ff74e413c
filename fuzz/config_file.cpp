// The server's configuration file, applied and checked.
#include <cstdint>
#include <string>

#include "server/config.h"

// Feeds arbitrary bytes to the server's config reader as text, and validates the resulting
// configuration only when applying reports nothing.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    server::ServerConfig config;
    if (server::ApplyConfigText(config, std::string(reinterpret_cast<const char*>(data), size)).empty())
        server::ValidateConfig(config);
    return 0;
}
