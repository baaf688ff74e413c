#pragma once
// Text from outside (a client's, or an error message that may quote one) on its way into a log line:
// a CR or LF in it would start a forged line, and its length is the client's to choose.
#include <cstddef>
#include <string>
#include <string_view>

namespace server {

// `text` with control characters and backslashes written as \xNN, cut to `limit` bytes of the
// original (marked with "...").
std::string LogText(std::string_view text, std::size_t limit = 200);

// Node names: 1 to 64 letters, digits, '.', '-' or '_'; they end match ids and name Redis channels.
bool IsNodeName(std::string_view name);

}  // namespace server
