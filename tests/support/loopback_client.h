#pragma once
#include "online/server_config.h"

namespace test_support {

// The game's server settings for a test server on this machine's loopback port, without TLS.
inline online::ServerConfig LoopbackClient(int port) {
    online::ServerConfig config = online::ServerConfig::Build();
    config.Host = "127.0.0.1";
    config.Port = port;
    config.UseSsl = false;
    config.ServerKey = "defaultkey";
    return config;
}

}  // namespace test_support
