/*
 * Orders size labels, splits size and colour lists into distinct tokens, and reads a box quantity
 * out of an article record. The comparison tries three tiers in turn, the rank table, then
 * numbers, then raw text, and a label that fits an earlier tier sorts before one that does not.
 * One strict number reader serves both the comparison and the packing lookup, so they accept the
 * same spellings. Nothing is kept between calls except the compiled patterns.
 */
#include "api/size_colour.h"

#include <QRegularExpression>
#include <QSet>

#include <array>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace {

// Keys are upper case because the lookup is an exact match. Spellings that share a rank, such as
// XXL and 2XL at 7, compare as equal.
constexpr std::array<std::pair<const char16_t*, int>, 17> kSizeRanks{{
    {u"FREE", 0}, {u"FS", 0}, {u"XXS", 1}, {u"2XS", 1}, {u"XS", 2}, {u"S", 3}, {u"M", 4}, {u"L", 5},
    {u"XL", 6}, {u"XXL", 7}, {u"2XL", 7}, {u"3XL", 8}, {u"XXXL", 8}, {u"4XL", 9}, {u"5XL", 10},
    {u"6XL", 11}, {u"7XL", 12},
}};

// Wider sizes are listed every other number (28, 30, …); short or odd spans go one by one.
constexpr int kLongestRange = 24;

int sign(double value) { return value < 0 ? -1 : (value > 0 ? 1 : 0); }

// By code point, so characters beyond the basic plane keep their order too.
int compareCodePoints(const QString& a, const QString& b)
{
    const auto left = a.toUcs4();
    const auto right = b.toUcs4();
    const auto common = std::min(left.size(), right.size());
    for (qsizetype i = 0; i < common; ++i)
        if (left[i] != right[i]) return left[i] < right[i] ? -1 : 1;
    // A text that is the start of a longer one sorts first, so RED comes before REDDISH.
    return left.size() == right.size() ? 0 : (left.size() < right.size() ? -1 : 1);
}

} // namespace

std::optional<int> sizeRank(const QString& upperLabel)
{
    for (const auto& [label, rank] : kSizeRanks)
        if (upperLabel == QStringView(label)) return rank;
    return std::nullopt;
}

std::optional<double> readPlainNumber(const QString& text)
{
    // A digit is required on both sides of the point, so ".5", "5." and empty text give no number.
    static const QRegularExpression pattern(QStringLiteral("^[+-]?[0-9]+(\\.[0-9]+)?([eE][+-]?[0-9]+)?$"));
    if (!pattern.match(text).hasMatch()) return std::nullopt;
    // An exponent beyond a double's range reads as infinity and still orders as a large number.
    return std::strtod(text.toLatin1().constData(), nullptr);
}

int compareSizeLabels(const QString& a, const QString& b)
{
    const QString left = a.trimmed().toUpper();
    const QString right = b.trimmed().toUpper();
    const auto leftRank = sizeRank(left);
    const auto rightRank = sizeRank(right);
    // Only the sign of the difference matters: XS against XL gives 2 - 6 = -4.
    if (leftRank && rightRank) return *leftRank - *rightRank;
    if (leftRank || rightRank) return leftRank ? -1 : 1;

    const auto leftNumber = readPlainNumber(left);
    const auto rightNumber = readPlainNumber(right);
    // The sign is taken before the result becomes an int, because 8.5 against 8 differs by 0.5 and
    // would otherwise truncate to equal.
    if (leftNumber && rightNumber) return sign(*leftNumber - *rightNumber);
    if (leftNumber || rightNumber) return leftNumber ? -1 : 1;
    return compareCodePoints(left, right);
}

QStringList splitVariantTokens(const QString& text, VariantTokenOptions options)
{
    static const QRegularExpression separators(QStringLiteral("[,/|;\\n]+"));
    static const QRegularExpression range(QStringLiteral("^([0-9]{1,3})[ \\t]*(?:-|to)[ \\t]*([0-9]{1,3})$"),
                                          QRegularExpression::CaseInsensitiveOption);
    QStringList tokens;
    QSet<QString> seen;
    // Duplicates are found without regard to case and the first spelling is kept: "Red, red" gives
    // just "Red".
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
        const auto match = options.expandRanges ? range.match(piece) : QRegularExpressionMatch();
        if (match.hasMatch()) {
            const int lo = match.captured(1).toInt();
            const int hi = match.captured(2).toInt();
            const int span = hi - lo;
            // A reversed span such as "36-28" or a long one such as "10-40" is not expanded and
            // stays one literal token.
            if (span >= 0 && span <= kLongestRange) {
                // Steps of 2 are used only on even spans, so the upper end is always reached:
                // "28-36" gives 28, 30, 32, 34, 36, while "28-31" gives all four sizes.
                const int step = (span % 2 == 1 || span < 4) ? 1 : 2;
                for (int value = lo; value <= hi; value += step) add(QString::number(value));
                continue;
            }
        }
        add(piece);
    }
    return tokens;
}

QString variantListText(const Json& value)
{
    if (!value.is_array()) return qs(jsonText(value));
    QStringList entries;
    for (const Json& entry : value) entries << qs(jsonText(entry));
    // The comma is one of the separators splitVariantTokens cuts at.
    return entries.join(QLatin1Char(','));
}

double parsePackingNumber(const Json& article)
{
    // The order of the keys is their precedence. A value that is unreadable, zero, negative or
    // infinite passes the turn to the next key.
    for (const char* key : {"defaultPiecesPerBox", "packingQuantity", "setOf"}) {
        const auto it = article.is_object() ? article.find(key) : article.end();
        const QString text = article.is_object() && it != article.end() ? qs(jsonText(*it)).trimmed() : QString();
        const auto number = readPlainNumber(text);
        if (number && std::isfinite(*number) && *number > 0) return *number;
    }
    return 1;
}
