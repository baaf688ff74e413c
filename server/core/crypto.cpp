/*
 * Draws secure random bytes and turns them into hex, digits or letters, compares texts in constant
 * time, and checks RSA signatures, all through OpenSSL. The text generators rest on RandomBytes,
 * so a failing generator surfaces as an exception and not as predictable output. An RsaPublicKey
 * is built once from raw numbers and does not change when it verifies; its copies share one
 * OpenSSL key.
 */
#include "server/core/crypto.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/rand.h>

#include <stdexcept>

#include "engine/text.h"

namespace server {

std::string RandomBytes(size_t count) {
    std::string out(count, '\0');
    if (count > 0 && RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(count)) != 1)
        throw std::runtime_error("the secure random generator failed");
    return out;
}

std::string RandomHex(size_t byteCount) {
    return engine::Hex(RandomBytes(byteCount));
}

namespace {
// Draws uniformly from an alphabet by rejecting bytes above the largest multiple of its size.
std::string RandomFrom(std::string_view alphabet, size_t count) {
    // For the ten digits the limit is 256 - 6 = 250: bytes 250 to 255 are dropped, as modulo 10
    // they would favour 0 to 5. For 26 letters it is 234.
    const unsigned limit = 256 - 256 % alphabet.size();
    std::string out;
    while (out.size() < count) {
        // Rejected bytes can leave the text short, so further batches are drawn until it is full.
        for (unsigned char c : RandomBytes(count)) {
            if (c < limit && out.size() < count) out += alphabet[c % alphabet.size()];
        }
    }
    return out;
}
}  // namespace

std::string RandomDigits(size_t count) {
    return RandomFrom("0123456789", count);
}
std::string RandomLetters(size_t count) {
    return RandomFrom("abcdefghijklmnopqrstuvwxyz", count);
}

// The size test must come first, because CRYPTO_memcmp reads the same number of bytes from both
// sides.
bool ConstantTimeEqual(std::string_view a, std::string_view b) {
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::optional<RsaPublicKey> RsaPublicKey::FromModulusExponent(std::string_view modulus,
                                                              std::string_view exponent) {
    auto toBn = [](std::string_view bytes) {
        return BN_bin2bn(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()),
                         nullptr);
    };
    BIGNUM* n = toBn(modulus);
    BIGNUM* e = toBn(exponent);
    OSSL_PARAM_BLD* builder = OSSL_PARAM_BLD_new();
    OSSL_PARAM* params = nullptr;
    EVP_PKEY* pkey = nullptr;
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr);
    // A failure at any step leaves pkey null, which becomes the nullopt below.
    if (n && e && builder && ctx && OSSL_PARAM_BLD_push_BN(builder, OSSL_PKEY_PARAM_RSA_N, n) &&
        OSSL_PARAM_BLD_push_BN(builder, OSSL_PKEY_PARAM_RSA_E, e) &&
        (params = OSSL_PARAM_BLD_to_param(builder)) != nullptr && EVP_PKEY_fromdata_init(ctx) == 1) {
        EVP_PKEY_fromdata(ctx, &pkey, EVP_PKEY_PUBLIC_KEY, params);
    }
    // These calls accept null, so one path cleans up after success and failure alike. The builder
    // only refers to n and e until OSSL_PARAM_BLD_to_param copies them, so they must outlive that
    // step.
    EVP_PKEY_CTX_free(ctx);
    OSSL_PARAM_free(params);
    OSSL_PARAM_BLD_free(builder);
    BN_free(n);
    BN_free(e);
    if (!pkey) return std::nullopt;
    RsaPublicKey key;
    key.key_ = std::shared_ptr<void>(pkey, [](void* p) { EVP_PKEY_free(static_cast<EVP_PKEY*>(p)); });
    return key;
}

bool RsaPublicKey::VerifySha256(std::string_view data, std::string_view signature) const {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    // OpenSSL answers 1 only for a valid signature; a wrong one and an error give other values,
    // some of them negative, so the results are compared with 1 and not taken as truth values.
    bool ok =
        ctx &&
        EVP_DigestVerifyInit(ctx, nullptr, EVP_sha256(), nullptr, static_cast<EVP_PKEY*>(key_.get())) == 1 &&
        EVP_DigestVerify(ctx, reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                         reinterpret_cast<const unsigned char*>(data.data()), data.size()) == 1;
    EVP_MD_CTX_free(ctx);
    return ok;
}

}  // namespace server
