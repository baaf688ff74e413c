#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace engine {

// Escapes every byte but ASCII letters, digits and "-._~" as %XX (upper-case hex), UTF-8 byte-wise.
std::string UriEscape(std::string_view text);
// ASCII-only case mapping, the same in every locale.
std::string ToUpperInvariant(std::string_view text);
std::string ToLowerInvariant(std::string_view text);
// Strips leading and trailing white space (space, tab, CR, LF, VT, FF).
std::string Trim(std::string_view text);
// Lower-case hex digits of bytes, two a byte.
std::string Hex(std::string_view bytes);
// A random version-4 GUID as 36 lowercase characters, 8-4-4-4-12.
std::string NewGuid();

}  // namespace engine
