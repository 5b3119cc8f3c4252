#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Checks on texts a request sends, each bounded in length before anything reads it
// further, and written as plain loops: a pattern engine recurses once per character
// and a long enough text runs it out of stack.

// Names, codes, groups, places: one line.
constexpr std::size_t kMaxShortText = 200;
// Descriptions, terms, custom values.
constexpr std::size_t kMaxLongText = 4000;

// Characters, not bytes: a text in Hindi may hold as many letters as one in English.
[[nodiscard]] std::size_t characters(std::string_view utf8);
// `text` when it holds at most `maxCharacters`; else HttpError 400 with `message`. Given and
// returned by value: callers pass temporaries and loop over the result.
std::string boundedText(std::string text, std::size_t maxCharacters, const std::string& message);

// "YYYY-MM-DD" naming a day of the calendar.
[[nodiscard]] bool isCalendarDate(std::string_view text);
// Something, an "@", then a domain with a point inside it; no blanks, one "@".
[[nodiscard]] bool isEmailAddress(std::string_view text);
// A letter or digit, then 2 to 31 letters, digits, dots, underscores or hyphens.
[[nodiscard]] bool isUsername(std::string_view text);
