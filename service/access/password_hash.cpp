/*
 * Turns passwords into self-describing PBKDF2 strings and checks passwords against them. The
 * stored form carries its own iteration count and salt, and a check recomputes the hash from
 * those, so changing the iteration constant leaves existing forms usable. Text that does not parse
 * makes a check false, while a failure in the crypto library throws.
 */
#include "access/password_hash.h"

#include "access/secure_random.h"
#include "access/sha256.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <charconv>
#include <climits>
#include <optional>
#include <stdexcept>
#include <vector>

namespace {

constexpr auto kScheme = "pbkdf2-sha256";
constexpr unsigned kIterations = 100000;
// Bounds the count read from a stored form, since the time a check takes grows with it.
constexpr unsigned kMostIterations = 10'000'000;
constexpr std::size_t kHashBytes = 32;

std::vector<std::string_view> splitDollar(std::string_view text)
{
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const auto end = text.find('$', start);
        // For the last part end is npos, and substr cuts the huge length to what is left. An empty
        // text therefore gives one empty part, not none.
        parts.push_back(text.substr(start, end - start));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return parts;
}

std::optional<std::string> fromHex(std::string_view hex)
{
    if (hex.size() % 2 != 0) return std::nullopt;
    std::string out;
    out.reserve(hex.size() / 2);
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        unsigned value = 0;
        const auto [end, error] = std::from_chars(hex.data() + i, hex.data() + i + 2, value, 16);
        // Parsing stops at the first character that is no hex digit, so "1g" yields 1 without an
        // error; the end check refuses it.
        if (error != std::errc() || end != hex.data() + i + 2) return std::nullopt;
        out.push_back(char(value));
    }
    return out;
}

} // namespace

std::string pbkdf2Sha256(std::string_view password, std::string_view salt, unsigned iterations,
                         std::size_t length)
{
    std::string out(length, '\0');
    // OpenSSL takes these sizes as int, so the range tests must stay ahead of the casts.
    if (password.size() > INT_MAX || salt.size() > INT_MAX || iterations == 0 || iterations > INT_MAX
        || length > INT_MAX
        || PKCS5_PBKDF2_HMAC(password.data(), int(password.size()),
                             reinterpret_cast<const unsigned char*>(salt.data()), int(salt.size()), int(iterations),
                             EVP_sha256(), int(length), reinterpret_cast<unsigned char*>(out.data()))
               != 1)
        throw std::runtime_error("PBKDF2 is unavailable.");
    return out;
}

std::string hashPassword(std::string_view password)
{
    const auto salt = secureRandomBytes(16);
    return std::string(kScheme) + "$" + std::to_string(kIterations) + "$" + toHex(salt) + "$"
           + toHex(pbkdf2Sha256(password, salt, kIterations, kHashBytes));
}

bool verifyPassword(std::string_view password, std::string_view stored)
{
    const auto parts = splitDollar(stored);
    if (parts.size() != 4 || parts[0] != kScheme) return false;
    unsigned iterations = 0;
    const auto [end, error] = std::from_chars(parts[1].data(), parts[1].data() + parts[1].size(), iterations);
    if (error != std::errc() || iterations == 0 || iterations > kMostIterations) return false;
    const auto salt = fromHex(parts[2]);
    const auto expected = fromHex(parts[3]);
    if (!salt || !expected || expected->empty()) return false;
    // The length asked for is that of the stored hash, so both sides have equal size and the bytes
    // decide.
    return constantTimeEqual(pbkdf2Sha256(password, *salt, iterations, expected->size()), *expected);
}

bool constantTimeEqual(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}
