#pragma once
#include <cstddef>
#include <string>
#include <string_view>

// UTF-8 in one place: repairing text from outside, walking it by code point, counting its characters
// and folding case for comparing names.
namespace engine {

// Replaces every invalid sequence (a stray or missing continuation byte, an overlong form, a
// surrogate, a value past U+10FFFF) with U+FFFD.
std::string SanitizeUtf8(std::string_view text);
// Whether every character is well formed (no overlong forms, surrogates or values past U+10FFFF).
bool IsValidUtf8(std::string_view text);
// Code points of a text; invalid sequences become U+FFFD.
std::u32string DecodeUtf8(std::string_view text);
std::string EncodeUtf8(std::u32string_view text);
// Appends the bytes of one code point; the caller has checked it is a scalar value (no surrogate, at
// most U+10FFFF). Inline, as the JSON readers call it for each escaped character.
inline void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}
// The bytes of the sequence that starts with `lead` in valid UTF-8 (1 to 4).
constexpr size_t Utf8SequenceLength(unsigned char lead) {
    return lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
}
// Characters of a text: every byte but the continuation bytes of a multi-byte character.
size_t CodePointCount(std::string_view text);
// The text names are compared by, so that names differing only in case count as one, in every script:
// Unicode's simple case folding (ICU's), one code point for one, so "ß" stays and final sigma becomes
// sigma. Invalid sequences become U+FFFD first. Stored name keys are made by this, so a change to it
// needs a schema step that makes them again.
std::string FoldCase(std::string_view text);

}  // namespace engine
