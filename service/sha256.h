#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

using Digest = std::array<std::uint8_t, 32>;

// SHA-256 and what is built on it; written here so the service needs no crypto library.
[[nodiscard]] Digest sha256(std::string_view data);
[[nodiscard]] Digest hmacSha256(std::string_view key, std::string_view message);
[[nodiscard]] std::string pbkdf2Sha256(std::string_view password, std::string_view salt,
                                       unsigned iterations, std::size_t length);
[[nodiscard]] std::string toHex(std::string_view bytes);
[[nodiscard]] std::string toHex(const Digest& digest);
