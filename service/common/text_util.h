#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Without leading and trailing blanks, tabs and line breaks.
[[nodiscard]] std::string trimmed(const std::string& text);
// ASCII letters in lower case; other bytes (UTF-8 included) unchanged.
[[nodiscard]] std::string lowered(std::string text);
// "1 article", "3 articles": the count and its noun, with an "s" unless the count is one.
[[nodiscard]] std::string countText(std::int64_t count, std::string_view one);
