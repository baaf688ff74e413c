#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace engine {

// Standard alphabet with padding (RFC 4648 section 4), as socket data and Basic credentials use it.
std::string Base64Encode(std::string_view bytes);
// nullopt for text that is not valid Base64: a length not a multiple of four, a character outside the
// alphabet, white space, or padding anywhere but the last one or two places.
std::optional<std::string> Base64Decode(std::string_view text);
bool IsBase64(std::string_view text);
// The URL-safe alphabet without padding (RFC 4648 section 5), as JSON Web Tokens use it; the decoder
// refuses the standard alphabet's '+' and '/' and any '='.
std::string Base64UrlEncode(std::string_view bytes);
std::optional<std::string> Base64UrlDecode(std::string_view text);

}  // namespace engine
