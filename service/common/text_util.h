#pragma once

#include <string>

// Without leading and trailing blanks, tabs and line breaks.
[[nodiscard]] std::string trimmed(const std::string& text);
// ASCII letters in lower case; other bytes (UTF-8 included) unchanged.
[[nodiscard]] std::string lowered(std::string text);
