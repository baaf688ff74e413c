/*
 * Turns bytes into padded base64 text and back, three bytes to four characters at a time through a
 * 24-bit number. Both directions write into a buffer the caller has sized and return the count
 * written, without adding a terminating zero.
 */
#include <array>
#include <cstdint>

#include "engine/base64_block.h"

namespace engine::base64_block {
namespace {

constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Characters outside the alphabet, '=' among them, keep the value 0.
constexpr std::array<std::uint8_t, 256> kValues = [] {
    std::array<std::uint8_t, 256> values{};
    for (std::uint8_t i = 0; i < 64; ++i) values[static_cast<unsigned char>(kDigits[i])] = i;
    return values;
}();

}  // namespace

std::size_t Encode(char* out, std::string_view bytes) {
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t n = bytes.size(), written = 0;
    for (std::size_t i = 0; i < n; i += 3) {
        const std::uint32_t b = (in[i] << 16) | (i + 1 < n ? in[i + 1] << 8 : 0) | (i + 2 < n ? in[i + 2] : 0);
        out[written++] = kDigits[(b >> 18) & 63];
        out[written++] = kDigits[(b >> 12) & 63];
        out[written++] = i + 1 < n ? kDigits[(b >> 6) & 63] : '=';
        out[written++] = i + 2 < n ? kDigits[b & 63] : '=';
    }
    return written;
}

// Padding is not trimmed from the result: "TQ==" gives 3 bytes, 'M' and two zeros. A length that
// is not a multiple of four gives -1 before anything is written.
long Decode(char* out, std::string_view text) {
    if (text.size() % 4 != 0) return -1;
    long written = 0;
    for (std::size_t i = 0; i < text.size(); i += 4) {
        std::uint32_t b = 0;
        for (std::size_t k = 0; k < 4; ++k) b = (b << 6) | kValues[static_cast<unsigned char>(text[i + k])];
        out[written++] = static_cast<char>(b >> 16);
        out[written++] = static_cast<char>(b >> 8);
        out[written++] = static_cast<char>(b);
    }
    return written;
}

}  // namespace engine::base64_block
