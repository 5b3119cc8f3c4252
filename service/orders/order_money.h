#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// The service's own arithmetic of an order line, in whole paise and basis points.
// Quantities arrive as reals and are priced in thousandths, so a line's gross is exact:
// rate × thousandths ÷ 1000 (÷ 12000 for a rate by the dozen), rounded half away from
// zero; a rate by the box is rate × boxes. Every step is checked; none means too large.

// A quantity to the nearest thousandth, halves away from zero; none when it is not finite
// or beyond what 64 bits hold.
[[nodiscard]] std::optional<std::int64_t> thousandthsOf(double quantity);

struct LineQuantity
{
    std::string_view entryMode; // "pack" or "unit"
    std::string_view unit;
    std::string_view rateBasis;
    std::int64_t boxes = 1;
    std::int64_t thousandths = 0; // the effective quantity
};

struct LineMoney
{
    std::int64_t gross = 0;
    std::int64_t discount = 0;
    std::int64_t tax = 0;
    std::int64_t total = 0;
};

[[nodiscard]] std::optional<std::int64_t> lineGrossPaise(std::int64_t ratePaise, const LineQuantity& quantity);
// Gross, then the order's discount on it, then tax on what is left, each to the paisa.
[[nodiscard]] std::optional<LineMoney> lineMoney(std::int64_t ratePaise, const LineQuantity& quantity,
                                                 std::int64_t discountBps, std::int64_t taxBps);
