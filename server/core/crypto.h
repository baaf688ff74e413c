#pragma once
// The few cryptographic steps the server needs, over OpenSSL.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace server {

// Bytes from the operating system's secure generator (codes, secrets, ids).
std::string RandomBytes(size_t count);
std::string RandomHex(size_t byteCount);
// `count` decimal digits, each uniform in 0..9.
std::string RandomDigits(size_t count);
// Lowercase letters, for generated user names.
std::string RandomLetters(size_t count);

// Comparison whose time does not depend on where the texts differ.
bool ConstantTimeEqual(std::string_view a, std::string_view b);

// An RSA public key from its modulus and exponent (big-endian bytes).
class RsaPublicKey {
  public:
    static std::optional<RsaPublicKey> FromModulusExponent(std::string_view modulus,
                                                           std::string_view exponent);
    // RSASSA-PKCS1-v1_5 with SHA-256 (JWT "RS256").
    bool VerifySha256(std::string_view data, std::string_view signature) const;

  private:
    std::shared_ptr<void> key_;
};

}  // namespace server
