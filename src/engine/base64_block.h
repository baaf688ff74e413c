#pragma once
#include <cstddef>
#include <string_view>

// The Base64 block codec under base64.cpp: OpenSSL's on a desktop, a portable one in the browser, where
// OpenSSL is not built. Both have OpenSSL's contract.
namespace engine::base64_block {

// Writes 4 * ceil(n / 3) characters of the standard alphabet with padding to `out`; returns how many.
std::size_t Encode(char* out, std::string_view bytes);
// Decodes text already checked to be in the alphabet, a multiple of four long and padded only at its end;
// writes 3 * size / 4 bytes to `out` (padded places as zero bytes) and returns how many, or -1.
long Decode(char* out, std::string_view text);

}  // namespace engine::base64_block
