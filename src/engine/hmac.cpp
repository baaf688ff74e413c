/*
 * Wraps OpenSSL's one-shot HMAC and digest calls, each filling a stack buffer whose used part is
 * returned as a byte string.
 */
#include "engine/hmac.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <array>

namespace engine {

std::string HmacSha256(std::string_view key, std::string_view data) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
         reinterpret_cast<const unsigned char*>(data.data()), data.size(), digest.data(), &length);
    // The buffer fits OpenSSL's largest digest; `length` cuts it to 32 bytes, which may include
    // NULs.
    return std::string(reinterpret_cast<const char*>(digest.data()), length);
}

std::string Sha256(std::string_view data) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    EVP_Digest(data.data(), data.size(), digest.data(), &length, EVP_sha256(), nullptr);
    return std::string(reinterpret_cast<const char*>(digest.data()), length);
}

}  // namespace engine
