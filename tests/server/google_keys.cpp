/*
 * Makes one RSA key pair in memory and uses both halves: WriteJwks publishes the public half as a
 * JWKS file, and Sign issues RS256 tokens with the private half. The pair lasts as long as the
 * object, so the file and the tokens match in whichever order they are made.
 */
#include "google_keys.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>

#include <fstream>
#include <vector>

#include "engine/base64.h"
#include "server/core/crypto.h"

namespace servertest {

// The bit count is read from varargs as size_t, so a plain int would have the wrong type.
GoogleKeys::GoogleKeys() : key_(EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", size_t{2048})) {}
GoogleKeys::~GoogleKeys() {
    EVP_PKEY_free(static_cast<EVP_PKEY*>(key_));
}

void GoogleKeys::WriteJwks(const std::filesystem::path& file) const {
    auto part = [this](const char* name) {
        BIGNUM* bn = nullptr;
        // A null bn makes OpenSSL allocate the number, so it is freed once its big-endian bytes
        // are copied.
        EVP_PKEY_get_bn_param(static_cast<EVP_PKEY*>(key_), name, &bn);
        std::vector<unsigned char> bytes(BN_num_bytes(bn));
        BN_bn2bin(bn, bytes.data());
        BN_free(bn);
        return engine::Base64UrlEncode(std::string(bytes.begin(), bytes.end()));
    };
    engine::Json jwks = {{"keys",
                          {{{"kty", "RSA"},
                            {"alg", "RS256"},
                            {"use", "sig"},
                            {"kid", "test-key"},
                            {"n", part(OSSL_PKEY_PARAM_RSA_N)},
                            {"e", part(OSSL_PKEY_PARAM_RSA_E)}}}}};
    std::ofstream(file) << jwks.dump();
}

std::string GoogleKeys::Sign(const engine::Json& claims, const std::string& keyId) const {
    engine::Json header = {{"alg", "RS256"}, {"kid", keyId}, {"typ", "JWT"}};
    std::string signedPart =
        engine::Base64UrlEncode(header.dump()) + "." + engine::Base64UrlEncode(claims.dump());
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    size_t length = 0;
    EVP_DigestSignInit(ctx, nullptr, EVP_sha256(), nullptr, static_cast<EVP_PKEY*>(key_));
    // Without an output buffer this call just reports the largest signature size, 256 bytes for a
    // 2048-bit key; the second call signs.
    EVP_DigestSign(ctx, nullptr, &length, reinterpret_cast<const unsigned char*>(signedPart.data()),
                   signedPart.size());
    std::string signature(length, '\0');
    EVP_DigestSign(ctx, reinterpret_cast<unsigned char*>(signature.data()), &length,
                   reinterpret_cast<const unsigned char*>(signedPart.data()), signedPart.size());
    EVP_MD_CTX_free(ctx);
    signature.resize(length);
    return signedPart + "." + engine::Base64UrlEncode(signature);
}

}  // namespace servertest
