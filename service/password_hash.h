#pragma once

#include <string>
#include <string_view>

// Stored form: "pbkdf2-sha256$<iterations>$<salt hex>$<hash hex>".
[[nodiscard]] std::string hashPassword(std::string_view password);
// False for an empty stored form (an account without a usable password).
[[nodiscard]] bool verifyPassword(std::string_view password, std::string_view stored);
[[nodiscard]] bool constantTimeEqual(std::string_view a, std::string_view b);
