#pragma once

#include "common/json.h"

#include <cstdint>
#include <optional>
#include <string_view>

// The bounds every route holds money and quantities to. Within them no product or
// sum the service works out can pass what 64 bits hold: a rate × a quantity × basis
// points stays below 10^18, and a quotation of its few dozen lines below 10^17.
constexpr std::int64_t kMaxRatePaise = 100'000'000; // ₹10,00,000 a unit
constexpr std::int64_t kMaxBasisPoints = 10'000;    // 100 %
constexpr std::int64_t kMaxQuantity = 1'000'000;    // of one article in a line, a box or a count
constexpr std::int64_t kMaxSetSize = 999'999;
// A number sent as text is refused beyond this many characters before it is read.
constexpr std::size_t kMaxNumberText = 24;

// a × b and a + b, none when the result would not fit.
[[nodiscard]] std::optional<std::int64_t> checkedProduct(std::int64_t a, std::int64_t b);
[[nodiscard]] std::optional<std::int64_t> checkedSum(std::int64_t a, std::int64_t b);
// `amount` × `bps` / 10000, rounded half up to the paisa; none when it would not fit.
[[nodiscard]] std::optional<std::int64_t> basisPointsOf(std::int64_t amount, std::int64_t bps);

// Digits, then optionally a point and one to `maxDecimals` digits, however long.
[[nodiscard]] bool looksDecimal(std::string_view text, int maxDecimals);
// A decimal count written as text ("12", "12.5"): digits, then optionally a point and one
// to `maxDecimals` digits, at most `max`. Read by hand, never by a pattern engine, and
// refused (none) when longer than kMaxNumberText. Whole values come back as integers.
[[nodiscard]] std::optional<Json> decimalText(std::string_view text, int maxDecimals, std::int64_t max);
// A JSON number from 0 to `max`, whole values as integers; none for anything else.
[[nodiscard]] std::optional<Json> boundedNumber(const Json& value, std::int64_t max);
// A whole JSON number (an integer, or a real without a fraction) from `low` to `high`.
[[nodiscard]] std::optional<std::int64_t> wholeNumberIn(const Json& value, std::int64_t low, std::int64_t high);
// The size of a set written as text: 1 to 999999 without a leading zero.
[[nodiscard]] std::optional<std::int64_t> setSizeText(std::string_view text);
