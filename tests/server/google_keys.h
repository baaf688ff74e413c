#pragma once
// A test stand-in for Google's signing side: an RSA key, its JWKS file, and signed ID tokens.
#include <filesystem>
#include <string>

#include "engine/json.h"

namespace servertest {

class GoogleKeys {
  public:
    GoogleKeys();
    ~GoogleKeys();
    GoogleKeys(const GoogleKeys&) = delete;
    GoogleKeys& operator=(const GoogleKeys&) = delete;

    // Writes the public key as a JWKS document with key id "test-key".
    void WriteJwks(const std::filesystem::path& file) const;
    // An RS256 token with these claims, signed by this key.
    std::string Sign(const engine::Json& claims, const std::string& keyId = "test-key") const;

  private:
    void* key_;
};

}  // namespace servertest
