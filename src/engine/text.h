#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace engine {

std::string Base64Encode(std::string_view bytes);
// Standard alphabet with padding; nullopt for text that is not valid Base64.
std::optional<std::string> Base64Decode(std::string_view text);
// Escapes every byte but ASCII letters, digits and "-._~" as %XX (upper-case hex), UTF-8 byte-wise.
std::string UriEscape(std::string_view text);
// ASCII-only case mapping, the same in every locale.
std::string ToUpperInvariant(std::string_view text);
std::string ToLowerInvariant(std::string_view text);
// Strips leading and trailing white space (space, tab, CR, LF, VT, FF).
std::string Trim(std::string_view text);
// A random version-4 GUID as 36 lowercase characters, 8-4-4-4-12.
std::string NewGuid();
// Replaces every invalid UTF-8 sequence with U+FFFD.
std::string SanitizeUtf8(std::string_view text);

}  // namespace engine
