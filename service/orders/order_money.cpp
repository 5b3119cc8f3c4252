/*
 * Turns a line's rate and quantity into gross, discount, tax and total in whole paise. Quantities
 * are held in thousandths and multiplied in 128 bits, and a result that does not fit 64 bits comes
 * back as nullopt, which lineMoney passes on.
 */
#include "orders/order_money.h"

#include "common/amounts.h"

#include <cmath>
#include <limits>

namespace {

using Wide = __int128;

// n ÷ d to the nearest whole number, halves away from zero; d is even and positive.
std::optional<std::int64_t> roundedQuotient(Wide n, Wide d)
{
    // Rounding works on the magnitude so both signs behave alike: with d = 1000, 2500 gives 3 and
    // -2500 gives -3.
    const Wide magnitude = n < 0 ? -n : n;
    Wide q = (magnitude + d / 2) / d;
    if (n < 0) q = -q;
    if (q > std::numeric_limits<std::int64_t>::max() || q < std::numeric_limits<std::int64_t>::min())
        return std::nullopt;
    return std::int64_t(q);
}

bool countsPieces(std::string_view unit) { return unit == "piece" || unit == "pair"; }

} // namespace

std::optional<std::int64_t> thousandthsOf(double quantity)
{
    if (!std::isfinite(quantity)) return std::nullopt;
    const double scaled = quantity * 1000.0;
    // Kept below the 64-bit limit of about 9.22e18, so llround cannot overflow.
    if (std::fabs(scaled) >= 9.0e18) return std::nullopt;
    return std::int64_t(std::llround(scaled));
}

std::optional<std::int64_t> lineGrossPaise(std::int64_t ratePaise, const LineQuantity& quantity)
{
    const bool perBox = quantity.rateBasis == "box" || quantity.rateBasis == "pack" || quantity.rateBasis == "set";
    // Priced by whole boxes, ignoring the pieces: 5 boxes at 12000 paise make 60000.
    if (quantity.entryMode == "pack" && perBox && countsPieces(quantity.unit))
        return checkedProduct(ratePaise, quantity.boxes);
    const Wide scaled = Wide(ratePaise) * Wide(quantity.thousandths);
    // 12000 is 12 pieces times 1000 thousandths: 18 pieces at 60000 paise a dozen give 60000 ×
    // 18000 / 12000 = 90000.
    if (quantity.rateBasis == "dozen" && countsPieces(quantity.unit)) return roundedQuotient(scaled, 12000);
    return roundedQuotient(scaled, 1000);
}

std::optional<LineMoney> lineMoney(std::int64_t ratePaise, const LineQuantity& quantity, std::int64_t discountBps,
                                   std::int64_t taxBps)
{
    LineMoney money;
    const auto gross = lineGrossPaise(ratePaise, quantity);
    if (!gross) return std::nullopt;
    money.gross = *gross;
    const auto discount = basisPointsOf(money.gross, discountBps);
    if (!discount) return std::nullopt;
    money.discount = *discount;
    // Tax falls on the discounted amount: 100000 less 1000 basis points is 90000, and 500 basis
    // points of tax add 4500, making 94500.
    const auto taxable = checkedSum(money.gross, -money.discount);
    if (!taxable) return std::nullopt;
    const auto tax = basisPointsOf(*taxable, taxBps);
    if (!tax) return std::nullopt;
    money.tax = *tax;
    const auto total = checkedSum(*taxable, money.tax);
    if (!total) return std::nullopt;
    money.total = *total;
    return money;
}
