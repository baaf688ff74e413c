/*
 * Hands both directions of the block codec to OpenSSL's EVP calls.
 */
#include "engine/base64_block.h"

#include <openssl/evp.h>

namespace engine::base64_block {

// EVP_EncodeBlock also writes a NUL after the text and leaves it out of its count, so `out` needs
// one byte more than is returned.
std::size_t Encode(char* out, std::string_view bytes) {
    return static_cast<std::size_t>(EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out),
                                                    reinterpret_cast<const unsigned char*>(bytes.data()),
                                                    static_cast<int>(bytes.size())));
}

long Decode(char* out, std::string_view text) {
    return EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out),
                           reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
}

}  // namespace engine::base64_block
