#pragma once

#include "common/json.h"
#include "http/http_call.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Reading the values a request sends, for every route alike: a value that will not do is
// refused with the route's own message.

// Answers `status` (400 unless told) with `message`.
[[noreturn]] void refuse(const std::string& message, int status = 400);
// The text `value` holds, as sent.
[[nodiscard]] std::string textOf(const Json& value, const std::string& message);
// The text at `key`; empty when it is missing or null.
[[nodiscard]] std::string optionalText(const Json& body, const char* key, const std::string& message);
// A whole number from `low` to `high`.
[[nodiscard]] std::int64_t wholeNumber(const Json& value, std::int64_t low, std::int64_t high, const std::string& message);

// "Keep the reason to 500 characters.": the message of a bound, made from the bound itself.
[[nodiscard]] std::string keepTo(std::string_view what, std::size_t maxCharacters);
// "Choose at most 20000 articles at a time.": `before` the bound, then `after` it.
[[nodiscard]] std::string atMost(std::string_view before, std::size_t most, std::string_view after);
// "Advance the clock by 0 to 1000 steps.": `before` the two bounds, then `after` them.
[[nodiscard]] std::string lowToHigh(std::string_view before, std::int64_t low, std::int64_t high, std::string_view after);
// "1,000,000": a bound as the messages write it, in groups of three.
[[nodiscard]] std::string grouped(std::int64_t value);
// "100%": basis points as a whole percentage.
[[nodiscard]] std::string percentOf(std::int64_t basisPoints);
