/*
 * Turns a password into a salted PBKDF2 string that describes itself, and checks a password
 * against one. hashPassword joins scheme, iterations, salt and hash with dollar signs;
 * verifyPassword splits that text, derives again with the stored salt and count, and compares.
 * Because the count comes from the record, changing kIterations leaves existing records
 * verifiable.
 */
#include "password_hash.h"

#include "secure_random.h"
#include "sha256.h"

#include <charconv>
#include <vector>

namespace {

constexpr auto kScheme = "pbkdf2-sha256";
constexpr unsigned kIterations = 100000;
constexpr std::size_t kHashBytes = 32;

std::vector<std::string_view> splitDollar(std::string_view text)
{
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const auto end = text.find('$', start);
        // For the last part `end` is npos, and substr cuts the huge count back to the rest of the
        // text.
        parts.push_back(text.substr(start, end - start));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return parts;
}

std::string fromHex(std::string_view hex)
{
    std::string out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        unsigned value = 0;
        std::from_chars(hex.data() + i, hex.data() + i + 2, value, 16);
        out.push_back(char(value));
    }
    return out;
}

} // namespace

std::string hashPassword(std::string_view password)
{
    const auto salt = secureRandomBytes(16);
    return std::string(kScheme) + "$" + std::to_string(kIterations) + "$" + toHex(salt) + "$"
           + toHex(pbkdf2Sha256(password, salt, kIterations, kHashBytes));
}

bool verifyPassword(std::string_view password, std::string_view stored)
{
    const auto parts = splitDollar(stored);
    // Empty text still splits into one empty part, so the count refuses it here.
    if (parts.size() != 4 || parts[0] != kScheme) return false;
    unsigned iterations = 0;
    const auto [end, error] = std::from_chars(parts[1].data(), parts[1].data() + parts[1].size(), iterations);
    if (error != std::errc() || iterations == 0 || iterations > 10'000'000) return false;
    const auto expected = fromHex(parts[3]);
    if (expected.empty()) return false;
    const auto actual = pbkdf2Sha256(password, fromHex(parts[2]), iterations, expected.size());
    return constantTimeEqual(actual, expected);
}

bool constantTimeEqual(std::string_view a, std::string_view b)
{
    // A length mismatch is recorded first, and the loop still covers the longer input without
    // stopping at the first difference.
    unsigned char diff = a.size() == b.size() ? 0 : 1;
    const auto n = std::max(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char x = i < a.size() ? a[i] : 0;
        const unsigned char y = i < b.size() ? b[i] : 0;
        diff |= x ^ y;
    }
    return diff == 0;
}
