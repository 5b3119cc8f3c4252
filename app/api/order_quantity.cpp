#include "api/order_quantity.h"

#include <cmath>

namespace {

constexpr double kWholeTolerance = 0.0005;

QString withoutMinusZero(QString text)
{
    return text == QLatin1String("-0") ? QStringLiteral("0") : text;
}

} // namespace

double roundQty3(double value)
{
    const double scaled = std::round(value * 1000);
    // Beyond a double's range a thousandth is no longer written; the value stays as it is.
    return std::isfinite(scaled) ? scaled / 1000 : value;
}

QString formatQty(double value)
{
    const double nearest = std::round(value);
    if (std::abs(value - nearest) < kWholeTolerance) return withoutMinusZero(QString::number(nearest, 'f', 0));
    QString text = QString::number(value, 'f', 2);
    while (text.endsWith(QLatin1Char('0'))) text.chop(1);
    if (text.endsWith(QLatin1Char('.'))) text.chop(1);
    return withoutMinusZero(text);
}
