#include "photos_barcodes/variant_text.h"

#include <QRegularExpression>
#include <QSet>

#include <cmath>

namespace barcodes {

namespace {

// Wider sizes are listed every other number (28, 30, …); short or odd spans go one by one.
constexpr int kLongestRange = 24;
constexpr double kWholeTolerance = 0.0005;

QString withoutMinusZero(QString text)
{
    return text == QLatin1String("-0") ? QStringLiteral("0") : text;
}

}  // namespace

QStringList splitVariantTokens(const QString& text, bool expandRanges)
{
    static const QRegularExpression separators(QStringLiteral("[,/|;\\n]+"));
    static const QRegularExpression range(QStringLiteral("^([0-9]{1,3})[ \\t]*(?:-|to)[ \\t]*([0-9]{1,3})$"),
                                          QRegularExpression::CaseInsensitiveOption);
    QStringList tokens;
    QSet<QString> seen;
    const auto add = [&](const QString& token) {
        const QString folded = token.toLower();
        if (seen.contains(folded)) return;
        seen.insert(folded);
        tokens << token;
    };

    const QString whole = text.trimmed();
    if (whole.isEmpty()) return tokens;
    for (const QString& rawPiece : whole.split(separators)) {
        const QString piece = rawPiece.trimmed();
        if (piece.isEmpty()) continue;
        const auto match = expandRanges ? range.match(piece) : QRegularExpressionMatch();
        if (match.hasMatch()) {
            const int lo = match.captured(1).toInt();
            const int hi = match.captured(2).toInt();
            const int span = hi - lo;
            if (span >= 0 && span <= kLongestRange) {
                const int step = (span % 2 == 1 || span < 4) ? 1 : 2;
                for (int value = lo; value <= hi; value += step) add(QString::number(value));
                continue;
            }
        }
        add(piece);
    }
    return tokens;
}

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
