/*
 * One strict test of a single character stands under the repair and the validity check, which both
 * walk the text by the length it returns. Decoding repairs first, so its own loop can take lengths
 * from lead bytes alone. Case folding goes through code points and back: decode, fold each,
 * encode. Counting looks only at the bytes and judges nothing.
 */
#include "engine/utf8.h"

#include <cstdint>
#include <cstring>

#include "engine/case_fold.h"

namespace engine {

namespace {

// The length of the well-formed character at `i`, or 0: overlong forms, surrogates and values past
// U+10FFFF are not well formed.
size_t WellFormedLength(std::string_view text, size_t i) {
    auto c = static_cast<unsigned char>(text[i]);
    // The top bits of the lead byte give the length: 110 means 2, 1110 means 3, 11110 means 4. A
    // continuation byte or anything above 0xF7 gives 0.
    size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (len == 0 || i + len > text.size()) return 0;
    std::uint32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
    for (size_t k = 1; k < len; ++k) {
        auto cc = static_cast<unsigned char>(text[i + k]);
        if ((cc >> 6) != 2) return 0;
        cp = (cp << 6) | (cc & 0x3F);
    }
    // The smallest value each length may carry: C0 80 decodes to 0, below 0x80, so it is overlong.
    static const std::uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    if (len > 1 && (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) return 0;
    return len;
}

}  // namespace

std::string SanitizeUtf8(std::string_view text) {
    static const char kReplacement[] = "\xEF\xBF\xBD";
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        if (size_t len = WellFormedLength(text, i)) {
            out.append(text.substr(i, len));
            i += len;
        } else {
            out += kReplacement;
            // Skipping a single byte keeps a good character that follows a bad lead. A cut-off E2
            // 82 becomes two replacements.
            ++i;
        }
    }
    return out;
}

bool IsValidUtf8(std::string_view text) {
    size_t i = 0;
    while (i < text.size()) {
        // Eight bytes of ASCII at a time: most texts are all ASCII.
        std::uint64_t word;
        // ASCII bytes have a clear top bit, so one mask tests all eight; memcpy allows any
        // alignment.
        if (i + 8 <= text.size() && (std::memcpy(&word, text.data() + i, 8), (word & 0x8080808080808080ull) == 0)) {
            i += 8;
            continue;
        }
        size_t len = WellFormedLength(text, i);
        if (len == 0) return false;
        i += len;
    }
    return true;
}

std::u32string DecodeUtf8(std::string_view text) {
    const std::string clean = SanitizeUtf8(text);
    std::u32string out;
    out.reserve(clean.size());
    for (size_t i = 0; i < clean.size();) {
        const auto lead = static_cast<unsigned char>(clean[i]);
        const size_t length = Utf8SequenceLength(lead);
        // The shift leaves the lead's own bits, 0x0F for length 3: E2 82 AC gives 2, then 0x82,
        // then 0x20AC.
        char32_t c = length == 1 ? lead : lead & (0x7F >> length);
        for (size_t k = 1; k < length; ++k) c = (c << 6) | (static_cast<unsigned char>(clean[i + k]) & 0x3F);
        out.push_back(c);
        i += length;
    }
    return out;
}

std::string EncodeUtf8(std::u32string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char32_t c : text) AppendUtf8(out, c);
    return out;
}

size_t CodePointCount(std::string_view text) {
    size_t count = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) ++count;
    return count;
}

std::string FoldCase(std::string_view text) {
    std::u32string letters = DecodeUtf8(text);
    for (char32_t& c : letters)
        c = FoldCodePoint(c);
    return EncodeUtf8(letters);
}

}  // namespace engine
