/*
 * Reads numbers from a record, giving none for an absent or null value and throwing a FormatError
 * that names the key for a wrong one.
 */
#include "orders/record_values.h"

#include "api/api_exception.h"

#include <cmath>
#include <limits>

namespace {

// 2^63: the first real that no longer fits a signed 64-bit integer.
constexpr double kWholeLimit = 9223372036854775808.0;

[[noreturn]] void refuse(const char* key, const char* what)
{
    throw FormatError(std::string("The value of ") + key + " " + what + ".");
}

} // namespace

std::optional<double> realAt(const Json& map, const char* key)
{
    const Json* value = presentAt(map, key);
    if (!value) return std::nullopt;
    if (!value->is_number()) refuse(key, "is not a number");
    return value->get<double>();
}

std::optional<qint64> wholeAt(const Json& map, const char* key)
{
    const Json* value = presentAt(map, key);
    if (!value) return std::nullopt;
    // Must come before the integer branch, where a value above the signed maximum would be
    // converted to a negative one.
    if (value->is_number_unsigned() && value->get<quint64>() > quint64(std::numeric_limits<qint64>::max()))
        refuse(key, "is too large");
    if (value->is_number_integer()) return value->get<qint64>();
    if (!value->is_number()) refuse(key, "is not a number");
    const double truncated = std::trunc(value->get<double>());
    // Negating the whole range also refuses NaN, which fails every comparison. The upper bound is
    // strict because 2^63 does not fit, while -2^63 does.
    if (!(truncated >= -kWholeLimit && truncated < kWholeLimit)) refuse(key, "is too large");
    return static_cast<qint64>(truncated);
}
