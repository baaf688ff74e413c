#include "engine/base64.h"

#include <algorithm>
#include <array>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/base64_block.h"

namespace engine {
namespace {

// The 64 characters of the standard alphabet, looked up by byte.
constexpr std::array<bool, 256> kAlphabet = [] {
    std::array<bool, 256> in{};
    for (int c = 0; c < 256; ++c)
        in[c] = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
    return in;
}();

// Relayed messages carry kilobytes of Base64 many times a second: sixteen characters are checked
// at once where the processor allows, and without a branch per character elsewhere.
bool AllInAlphabet(std::string_view text) {
    size_t i = 0;
#if defined(__SSE2__)
    auto between = [](__m128i bytes, char low, char high) {
        return _mm_and_si128(_mm_cmpgt_epi8(bytes, _mm_set1_epi8(static_cast<char>(low - 1))),
                             _mm_cmplt_epi8(bytes, _mm_set1_epi8(static_cast<char>(high + 1))));
    };
    for (; i + 16 <= text.size(); i += 16) {
        // Bytes past 0x7f compare as negative, so they fall outside every range.
        __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
        __m128i in = _mm_or_si128(_mm_or_si128(between(bytes, 'A', 'Z'), between(bytes, 'a', 'z')),
                                  _mm_or_si128(between(bytes, '0', '9'),
                                               _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('+')),
                                                            _mm_cmpeq_epi8(bytes, _mm_set1_epi8('/')))));
        if (_mm_movemask_epi8(in) != 0xffff) return false;
    }
#endif
    bool all = true;
    for (; i < text.size(); ++i) all &= kAlphabet[static_cast<unsigned char>(text[i])];
    return all;
}

// The '=' that end the text: none, one or two, and only there. The block decoder (OpenSSL's) is lenient (it skips
// white space and accepts '=' before the end), so the text is checked before it sees it.
std::optional<size_t> Padding(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    const size_t body = text.find_last_not_of('=') + 1;
    const size_t padding = text.size() - body;
    if (padding > 2 || !AllInAlphabet(text.substr(0, body))) return std::nullopt;
    return padding;
}

}  // namespace

std::string Base64Encode(std::string_view bytes) {
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    out.resize(base64_block::Encode(out.data(), bytes));
    return out;
}

bool IsBase64(std::string_view text) {
    return Padding(text).has_value();
}

std::optional<std::string> Base64Decode(std::string_view text) {
    const std::optional<size_t> padding = Padding(text);
    if (!padding) return std::nullopt;
    std::string out(text.size() / 4 * 3, '\0');
    const long length = base64_block::Decode(out.data(), text);
    if (length < 0) return std::nullopt;
    // The decoder writes the padded places as zero bytes.
    out.resize(static_cast<size_t>(length) - *padding);
    return out;
}

std::string Base64UrlEncode(std::string_view bytes) {
    std::string text = Base64Encode(bytes);
    while (!text.empty() && text.back() == '=') text.pop_back();
    std::replace(text.begin(), text.end(), '+', '-');
    std::replace(text.begin(), text.end(), '/', '_');
    return text;
}

std::optional<std::string> Base64UrlDecode(std::string_view text) {
    if (text.find_first_of("+/=") != std::string_view::npos || text.size() % 4 == 1) return std::nullopt;
    std::string standard(text);
    std::replace(standard.begin(), standard.end(), '-', '+');
    std::replace(standard.begin(), standard.end(), '_', '/');
    standard.append((4 - standard.size() % 4) % 4, '=');
    return Base64Decode(standard);
}

}  // namespace engine
