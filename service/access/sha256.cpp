/*
 * Wraps OpenSSL's one-shot SHA-256 and HMAC calls, throwing on failure, and writes bytes as
 * lower-case hexadecimal.
 */
#include "access/sha256.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <stdexcept>

Digest sha256(std::string_view data)
{
    Digest out{};
    unsigned int length = 0;
    // Success alone is not enough: the reported length must fill all 32 bytes, or leftover zeros
    // could pass for part of a digest.
    if (EVP_Digest(data.data(), data.size(), out.data(), &length, EVP_sha256(), nullptr) != 1
        || length != out.size())
        throw std::runtime_error("SHA-256 is unavailable.");
    return out;
}

Digest hmacSha256(std::string_view key, std::string_view data)
{
    Digest out{};
    unsigned int length = 0;
    if (!HMAC(EVP_sha256(), key.data(), int(key.size()), reinterpret_cast<const unsigned char*>(data.data()),
              data.size(), out.data(), &length) ||
        length != out.size())
        throw std::runtime_error("HMAC-SHA-256 is unavailable.");
    return out;
}

std::string toHex(std::string_view bytes)
{
    constexpr auto kDigits = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    // Read as unsigned, since a negative char would index outside kDigits. Byte 0xAF splits into
    // 10 and 15, giving "af".
    for (unsigned char b : bytes) {
        out.push_back(kDigits[b >> 4]);
        out.push_back(kDigits[b & 15]);
    }
    return out;
}

std::string toHex(const Digest& digest)
{
    return toHex(std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size()));
}
