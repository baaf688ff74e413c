// Tokens as any caller sends them: split, decoded and checked against a key.
#include <cstdint>
#include <string_view>

#include "server/auth/jwt.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view token(reinterpret_cast<const char*>(data), size);
    if (auto parts = server::SplitJwt(token)) {
        server::TextMember(parts->header, "alg");
        server::TextMember(parts->header, "kid");
    }
    server::VerifyHs256(token, "fuzz-key");
    return 0;
}
