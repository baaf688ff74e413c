#pragma once
#include <string>

#include "server/config.h"

namespace server {

// Fills the token and code keys the configuration leaves empty from <data>/secrets.conf, generating
// any that file lacks and keeping them there readable by the owner only. Returns the problem, or empty.
// With a shared database nothing is generated: every node must be given the same keys.
std::string EnsureSecrets(ServerConfig& config);

}  // namespace server
