/*
 * Reads and computes amounts so that a value out of bounds gives none instead of a wrapped or
 * rounded-in result. Arithmetic goes through the two checked operations, while text and JSON
 * values are held to the caller's limits before they are returned. The functions share no state;
 * whole reals are turned into integers on the way out.
 */
#include "common/amounts.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

std::optional<std::int64_t> checkedProduct(std::int64_t a, std::int64_t b)
{
    std::int64_t out = 0;
    if (__builtin_mul_overflow(a, b, &out)) return std::nullopt;
    return out;
}

std::optional<std::int64_t> checkedSum(std::int64_t a, std::int64_t b)
{
    std::int64_t out = 0;
    if (__builtin_add_overflow(a, b, &out)) return std::nullopt;
    return out;
}

std::optional<std::int64_t> basisPointsOf(std::int64_t amount, std::int64_t bps)
{
    const auto scaled = checkedProduct(amount, bps);
    if (!scaled) return std::nullopt;
    // Half the divisor is added before the truncating division: 333 at 1850 points gives 616050,
    // then 621050, then 62. The addition can overflow too, hence the second check.
    const auto rounded = checkedSum(*scaled, 5000);
    if (!rounded) return std::nullopt;
    return *rounded / 10000;
}

namespace {

bool digit(char c) { return c >= '0' && c <= '9'; }

Json numberJson(double value)
{
    // Callers have already bounded the value, which matters because casting a real outside 64 bits
    // is undefined.
    if (value == std::floor(value)) return std::int64_t(value);
    return value;
}

} // namespace

bool looksDecimal(std::string_view text, int maxDecimals)
{
    std::size_t i = 0;
    while (i < text.size() && digit(text[i])) ++i;
    if (i == 0) return false;
    if (i == text.size()) return true;
    if (text[i] != '.') return false;
    const auto decimals = text.size() - i - 1;
    // A bare trailing point ("12.") leaves zero decimals and is refused.
    if (decimals < 1 || decimals > std::size_t(maxDecimals)) return false;
    return std::all_of(text.begin() + std::ptrdiff_t(i) + 1, text.end(), digit);
}

std::optional<Json> decimalText(std::string_view text, int maxDecimals, std::int64_t max)
{
    if (text.size() > kMaxNumberText || !looksDecimal(text, maxDecimals)) return std::nullopt;
    std::int64_t whole = 0;
    for (std::size_t i = 0; i < text.size() && digit(text[i]); ++i) {
        const int next = text[i] - '0';
        // Tested before multiplying, so `whole` cannot overflow. With `max` 100, "101" stops at
        // its last digit: 10 > (100 - 1) / 10 = 9.
        if (whole > (max - next) / 10) return std::nullopt;
        whole = whole * 10 + next;
    }
    const double value = std::strtod(std::string(text).c_str(), nullptr);
    // Catches what the digit loop lets through: a fraction above the limit ("100.5" for 100), or a
    // single digit above a `max` below 9.
    if (value > double(max)) return std::nullopt;
    return numberJson(value);
}

std::optional<Json> boundedNumber(const Json& value, std::int64_t max)
{
    // Unsigned comes first because the library's is_number_integer() is true for unsigned values
    // as well, and reading a huge one as signed would turn it negative. The cast of `max` relies
    // on it not being negative.
    if (value.is_number_unsigned()) {
        if (value.get<std::uint64_t>() > std::uint64_t(max)) return std::nullopt;
        return Json(std::int64_t(value.get<std::uint64_t>()));
    }
    if (value.is_number_integer()) {
        const auto number = value.get<std::int64_t>();
        if (number < 0 || number > max) return std::nullopt;
        return Json(number);
    }
    if (value.is_number_float()) {
        const auto number = value.get<double>();
        if (!std::isfinite(number) || number < 0 || number > double(max)) return std::nullopt;
        return numberJson(number);
    }
    return std::nullopt;
}

std::optional<std::int64_t> wholeNumberIn(const Json& value, std::int64_t low, std::int64_t high)
{
    std::int64_t number = 0;
    if (value.is_number_unsigned()) {
        if (value.get<std::uint64_t>() > std::uint64_t(INT64_MAX)) return std::nullopt;
        number = std::int64_t(value.get<std::uint64_t>());
    } else if (value.is_number_integer()) {
        number = value.get<std::int64_t>();
    } else if (value.is_number_float()) {
        // Compared as reals first: a cast of a real beyond 64 bits is undefined.
        const auto real = value.get<double>();
        if (!std::isfinite(real) || real != std::floor(real) || real < double(low) || real > double(high))
            return std::nullopt;
        number = std::int64_t(real);
    } else {
        return std::nullopt;
    }
    // The only range check for the integer branches; for reals it repeats the comparison exactly,
    // since double(low) and double(high) may be rounded.
    if (number < low || number > high) return std::nullopt;
    return number;
}

std::optional<std::int64_t> setSizeText(std::string_view text)
{
    // Six characters cap the result at 999999, and refusing a leading zero also rules out 0
    // itself.
    if (text.empty() || text.size() > 6 || text[0] == '0') return std::nullopt;
    std::int64_t size = 0;
    for (const char c : text) {
        if (!digit(c)) return std::nullopt;
        size = size * 10 + (c - '0');
    }
    return size;
}
