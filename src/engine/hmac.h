#pragma once
#include <string>
#include <string_view>

namespace engine {

// HMAC-SHA-256 of `data` under `key` (OpenSSL's), as its 32 raw bytes: the device id's keyed hash,
// token signatures and the stored e-mail codes.
std::string HmacSha256(std::string_view key, std::string_view data);
// SHA-256 of `data`, as its 32 raw bytes: a PKCE challenge.
std::string Sha256(std::string_view data);

}  // namespace engine
