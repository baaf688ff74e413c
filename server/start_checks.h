#pragma once
// What a start needs from the machine, checked before the server touches its data folder, so that a
// mistyped setting stops it with one line naming the file, address or port, and leaves nothing behind.
#include <string>

#include "server/config.h"

namespace server {

// Returns the first problem, or empty: the TLS files readable and a key of the certificate, the
// address one of this machine's and the port free.
std::string CheckBeforeStart(const ServerConfig& config);

}  // namespace server
