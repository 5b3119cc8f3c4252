/*
 * Computes SHA-256 and builds HMAC and PBKDF2 on it, with hex output. Input gathers in a 64-byte
 * block that is folded into eight running words whenever it fills; finishing pads the last block
 * and writes the words out. HMAC prepares two states from the key and copies them for each
 * message, which PBKDF2 uses for its repeated calls. A state serves one message and must not be
 * used again once finished.
 */
#include "sha256.h"

#include <cstring>

namespace {

constexpr std::uint32_t kRound[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// n must be 1 to 31, as 0 would shift by 32, which is undefined. The calls here use 2 to 25.
constexpr std::uint32_t rotr(std::uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

struct Sha256
{
    std::uint32_t h[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                          0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    std::uint8_t block[64] = {};
    // Below 64 between calls, because a full block is compressed at once; finish() thus has room
    // for its 0x80 byte.
    std::size_t used = 0;
    std::uint64_t total = 0;

    void compress(const std::uint8_t* p)
    {
        std::uint32_t w[64];
        // Shifts read the bytes big-endian on any host: 61 62 63 80 becomes 0x61626380.
        for (int i = 0; i < 16; ++i)
            w[i] = std::uint32_t(p[4 * i]) << 24 | std::uint32_t(p[4 * i + 1]) << 16
                   | std::uint32_t(p[4 * i + 2]) << 8 | std::uint32_t(p[4 * i + 3]);
        for (int i = 16; i < 64; ++i) {
            const auto s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
            const auto s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
            w[i] = w[i - 16] + s0 + w[i - 7] + s1;
        }
        auto a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], k = h[7];
        for (int i = 0; i < 64; ++i) {
            const auto t1 = k + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g))
                            + kRound[i] + w[i];
            const auto t2 = (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
            // The order matters: each variable is overwritten only after its old value has moved
            // on, so a comes last.
            k = g; g = f; f = e; e = d + t1; d = c; c = b; b = a; a = t1 + t2;
        }
        h[0] += a; h[1] += b; h[2] += c; h[3] += d; h[4] += e; h[5] += f; h[6] += g; h[7] += k;
    }

    void update(std::string_view data)
    {
        total += data.size();
        for (unsigned char byte : data) {
            block[used++] = byte;
            if (used == 64) {
                compress(block);
                used = 0;
            }
        }
    }

    Digest finish()
    {
        // Padding is written straight into the block, so total counts message bytes only: 3 bytes
        // give 24 bits.
        const std::uint64_t bits = total * 8;
        block[used++] = 0x80;
        // The last 8 bytes hold the length. A 55-byte message leaves used at 56 and fits; 56 bytes
        // leave 57, so a second block is needed.
        if (used > 56) {
            std::memset(block + used, 0, 64 - used);
            compress(block);
            used = 0;
        }
        std::memset(block + used, 0, 56 - used);
        for (int i = 0; i < 8; ++i) block[56 + i] = std::uint8_t(bits >> (56 - 8 * i));
        compress(block);
        Digest out{};
        for (int i = 0; i < 8; ++i)
            for (int j = 0; j < 4; ++j) out[4 * i + j] = std::uint8_t(h[i] >> (24 - 8 * j));
        return out;
    }
};

// Points into the digest, which must outlive the view.
std::string_view view(const Digest& d) { return {reinterpret_cast<const char*>(d.data()), d.size()}; }

// HMAC with the key's two padded states computed once, so PBKDF2's many
// rounds cost two compressions each.
struct Hmac
{
    Sha256 inner, outer;

    explicit Hmac(std::string_view key)
    {
        // Declared outside the if because key may point at it until the loop ends.
        Digest hashed{};
        if (key.size() > 64) {
            hashed = sha256(key);
            key = view(hashed);
        }
        char ipad[64], opad[64];
        for (std::size_t i = 0; i < 64; ++i) {
            // Short keys are filled with zeros to the block size.
            const char k = i < key.size() ? key[i] : 0;
            ipad[i] = char(k ^ 0x36);
            opad[i] = char(k ^ 0x5c);
        }
        // Exactly one block each, so both states are left with an empty buffer.
        inner.update({ipad, 64});
        outer.update({opad, 64});
    }

    [[nodiscard]] Digest mac(std::string_view message) const
    {
        // Working on copies leaves the keyed states ready for the next message.
        auto in = inner;
        in.update(message);
        const auto innerDigest = in.finish();
        auto out = outer;
        out.update(view(innerDigest));
        return out.finish();
    }
};

} // namespace

Digest sha256(std::string_view data)
{
    Sha256 state;
    state.update(data);
    return state.finish();
}

Digest hmacSha256(std::string_view key, std::string_view message) { return Hmac(key).mac(message); }

// Each pass yields 32 bytes and the last is cut to fit: length 40 takes block 1 whole and 8 bytes
// of block 2. Iterations of 0 and 1 give the same result, since the first MAC is always made.
std::string pbkdf2Sha256(std::string_view password, std::string_view salt, unsigned iterations,
                         std::size_t length)
{
    const Hmac prf(password);
    std::string out;
    for (std::uint32_t blockIndex = 1; out.size() < length; ++blockIndex) {
        std::string first(salt);
        // Appends the block number, counted from 1, as four big-endian bytes: 00 00 00 01 first.
        for (int shift = 24; shift >= 0; shift -= 8) first.push_back(char(blockIndex >> shift));
        auto u = prf.mac(first);
        auto t = u;
        for (unsigned i = 1; i < iterations; ++i) {
            u = prf.mac(view(u));
            for (std::size_t j = 0; j < t.size(); ++j) t[j] ^= u[j];
        }
        out.append(view(t).substr(0, std::min(t.size(), length - out.size())));
    }
    return out;
}

std::string toHex(std::string_view bytes)
{
    constexpr auto kDigits = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    // Unsigned, so bytes from 0x80 up cannot give a negative index; 0xaf becomes "af".
    for (unsigned char b : bytes) {
        out.push_back(kDigits[b >> 4]);
        out.push_back(kDigits[b & 15]);
    }
    return out;
}

std::string toHex(const Digest& digest) { return toHex(view(digest)); }
