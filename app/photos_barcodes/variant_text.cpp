#include "photos_barcodes/variant_text.h"

#include <QRegularExpression>

#include <cmath>

namespace barcodes {

std::optional<double> readTypedNumber(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral("^[+-]?(?:[0-9]+(?:\\.[0-9]*)?|\\.[0-9]+)(?:[eE][+-]?[0-9]+)?$"));
    if (!pattern.match(text).hasMatch()) return std::nullopt;
    // Not strtod: the process locale may write decimals with a comma.
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || !std::isfinite(value)) return std::nullopt;
    return value;
}

}  // namespace barcodes
