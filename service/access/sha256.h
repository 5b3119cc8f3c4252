#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

using Digest = std::array<std::uint8_t, 32>;

// SHA-256 from the system's crypto library; throws when the library cannot answer.
[[nodiscard]] Digest sha256(std::string_view data);
// HMAC-SHA-256 of `data` under `key`.
[[nodiscard]] Digest hmacSha256(std::string_view key, std::string_view data);
[[nodiscard]] std::string toHex(std::string_view bytes);
[[nodiscard]] std::string toHex(const Digest& digest);
