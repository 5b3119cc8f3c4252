#pragma once

#include <string>

// Bytes from the crypto library's secure generator; throws when it cannot answer.
[[nodiscard]] std::string secureRandomBytes(std::size_t count);
// `count` secure random bytes written as lower-case hexadecimal.
[[nodiscard]] std::string secureRandomHex(std::size_t count);
