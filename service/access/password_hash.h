#pragma once

#include <string>
#include <string_view>

// Stored form: "pbkdf2-sha256$<iterations>$<salt hex>$<hash hex>".
[[nodiscard]] std::string hashPassword(std::string_view password);
// False for an empty or malformed stored form (an account without a usable password).
[[nodiscard]] bool verifyPassword(std::string_view password, std::string_view stored);
[[nodiscard]] bool constantTimeEqual(std::string_view a, std::string_view b);
// PBKDF2 with HMAC-SHA-256, `length` bytes; throws when the crypto library cannot answer.
[[nodiscard]] std::string pbkdf2Sha256(std::string_view password, std::string_view salt, unsigned iterations,
                                       std::size_t length);
