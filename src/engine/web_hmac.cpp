// HMAC-SHA-256 for the browser, where OpenSSL is not built: FIPS 180-4's SHA-256 and RFC 2104's HMAC,
// run through the desktop's encoding tests too (engine_web_parts_tests).
#include <array>
#include <cstdint>

#include "engine/hmac.h"

namespace engine {
namespace {

constexpr std::array<std::uint32_t, 64> kRound = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// n must stay between 1 and 31: at 0 the left shift would be by 32, which is undefined for a
// 32-bit value.
constexpr std::uint32_t Rotate(std::uint32_t x, int n) {
    return (x >> n) | (x << (32 - n));
}

// Hashes a message that arrives in pieces: Add collects bytes and compresses each full 64-byte
// block, Finish pads the rest. An object serves one message, as Finish does not reset the state or
// the length.
class Sha256 {
  public:
    void Add(std::string_view data) {
        for (unsigned char c : data) {
            block_[used_++] = c;
            if (used_ == 64) Compress();
        }
        length_ += data.size();
    }

    std::string Finish() {
        // Taken before the padding, which is written straight to the block and must not count as
        // data.
        const std::uint64_t bits = length_ * 8;
        // There is room for this byte, because Add compresses a block as soon as it is full.
        block_[used_++] = 0x80;
        // The length needs the last 8 bytes. With 55 data bytes left over the marker brings used_
        // to 56 and one block is enough; with 56 it reaches 57, so this block is filled up and the
        // length goes into another.
        if (used_ > 56) {
            while (used_ < 64) block_[used_++] = 0;
            Compress();
        }
        while (used_ < 56) block_[used_++] = 0;
        for (int i = 7; i >= 0; --i) block_[used_++] = static_cast<unsigned char>(bits >> (8 * i));
        Compress();
        std::string digest(32, '\0');
        // Big-endian: byte 0 is the top byte of state_[0], byte 5 the second byte of state_[1].
        for (int i = 0; i < 32; ++i) digest[i] = static_cast<char>(state_[i / 4] >> (24 - 8 * (i % 4)));
        return digest;
    }

  private:
    void Compress() {
        std::array<std::uint32_t, 64> w{};
        for (int i = 0; i < 16; ++i)
            w[i] = (block_[4 * i] << 24) | (block_[4 * i + 1] << 16) | (block_[4 * i + 2] << 8) | block_[4 * i + 3];
        for (int i = 16; i < 64; ++i) {
            const std::uint32_t s0 = Rotate(w[i - 15], 7) ^ Rotate(w[i - 15], 18) ^ (w[i - 15] >> 3);
            const std::uint32_t s1 = Rotate(w[i - 2], 17) ^ Rotate(w[i - 2], 19) ^ (w[i - 2] >> 10);
            w[i] = w[i - 16] + s0 + w[i - 7] + s1;
        }
        std::array<std::uint32_t, 8> v = state_;
        for (int i = 0; i < 64; ++i) {
            const std::uint32_t s1 = Rotate(v[4], 6) ^ Rotate(v[4], 11) ^ Rotate(v[4], 25);
            const std::uint32_t choose = (v[4] & v[5]) ^ (~v[4] & v[6]);
            const std::uint32_t t1 = v[7] + s1 + choose + kRound[i] + w[i];
            const std::uint32_t s0 = Rotate(v[0], 2) ^ Rotate(v[0], 13) ^ Rotate(v[0], 22);
            const std::uint32_t majority = (v[0] & v[1]) ^ (v[0] & v[2]) ^ (v[1] & v[2]);
            // Moves the words down one place, so t1, s0 and majority have to be computed before
            // it. v[4] now holds the old v[3] and gets t1 added; v[0] is replaced.
            for (int k = 7; k > 0; --k) v[k] = v[k - 1];
            v[4] += t1;
            v[0] = t1 + s0 + majority;
        }
        for (int i = 0; i < 8; ++i) state_[i] += v[i];
        used_ = 0;
    }

    std::array<std::uint32_t, 8> state_ = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                           0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    std::array<unsigned char, 64> block_{};
    std::size_t used_ = 0;
    std::uint64_t length_ = 0;
};

// Hashes a followed by b as one message, without joining them first.
std::string Digest(std::string_view a, std::string_view b = {}) {
    Sha256 sha;
    sha.Add(a);
    sha.Add(b);
    return sha.Finish();
}

}  // namespace

std::string HmacSha256(std::string_view key, std::string_view data) {
    // A key of exactly 64 bytes is used as it is. A longer one becomes its 32-byte digest, and the
    // resize fills a short one with zeros to the block size.
    std::string padded = key.size() > 64 ? Digest(key) : std::string(key);
    padded.resize(64, '\0');
    std::string inner(64, '\0'), outer(64, '\0');
    for (int i = 0; i < 64; ++i) {
        inner[i] = static_cast<char>(padded[i] ^ 0x36);
        outer[i] = static_cast<char>(padded[i] ^ 0x5c);
    }
    // The inner digest goes in as 32 raw bytes, not as hex text.
    return Digest(outer, Digest(inner, data));
}

std::string Sha256(std::string_view data) {
    return Digest(data);
}

}  // namespace engine
