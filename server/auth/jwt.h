#pragma once
// Compact JSON Web Tokens: header.payload.signature, each part Base64url.
#include <optional>
#include <string>
#include <string_view>

#include "engine/json.h"

namespace server {

struct JwtParts {
    engine::Json header;
    engine::Json claims;
    std::string signedPart;  // "header.payload", the bytes the signature covers
    std::string signature;
};

// A text member of a token's header or a key's record; empty when absent or not a text, since the
// sender chooses its type.
std::string TextMember(const engine::Json& object, const char* key);

// Splits and decodes a token; nullopt when it is not three Base64url parts of JSON objects.
std::optional<JwtParts> SplitJwt(std::string_view token);

std::string SignHs256(const engine::Json& claims, std::string_view key);
// The claims of a token signed with `key` under HS256; expiry is the caller's check.
std::optional<engine::Json> VerifyHs256(std::string_view token, std::string_view key);

}  // namespace server
