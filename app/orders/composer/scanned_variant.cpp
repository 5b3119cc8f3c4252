/*
 * Works out which size, colour and pack mode of an article a scanned code means. A matching
 * barcode row settles it alone. Otherwise the text is consumed in steps, each working on what the
 * previous one left: the article's own code is cut from the front, a pack word from the end, and
 * the remaining parts are compared with the article's sizes and colours.
 */
#include "orders/composer/scanned_variant.h"

#include "api/api_exception.h"
#include "api/values.h"
#include "orders/record_values.h"
#include "api/size_colour.h"

#include <QRegularExpression>

#include <algorithm>
#include <array>

namespace {

struct PackSuffix
{
    const char* text;
    const char* mode;
};

constexpr std::array<PackSuffix, 6> kPackSuffixes{{
    {"BOX", "box"}, {"PCS", "piece"}, {"SET", "set"}, {"B", "box"}, {"P", "piece"}, {"S", "set"},
}};

bool isPartSeparator(QChar c)
{
    return c == u'-' || c == u'_' || c == u'/';
}

// A value that is not a JSON number counts as none, so a packQty stored as the text "12" is
// ignored instead of failing the scan.
std::optional<double> lenientReal(const Json& map, const char* key)
{
    const Json* value = presentAt(map, key);
    return value && value->is_number() ? std::optional<double>(value->get<double>()) : std::nullopt;
}

std::optional<Json> exactRow(const QString& scanned, const Json& article)
{
    // The lookup's own match is taken without comparing its code to the scanned text. Among the
    // rows, the first equal code wins, whatever its case.
    if (const Json* matched = presentAt(article, "matchedVariantBarcode"); matched && matched->is_object())
        return *matched;
    for (const Json& row : variantBarcodeRows(article))
        if (textAt(row, "code").trimmed().compare(scanned, Qt::CaseInsensitive) == 0) return row;
    return std::nullopt;
}

// The scanned text after the longest of the article's own codes that leads it.
QString afterBaseCode(const QString& scanned, const Json& article)
{
    std::vector<QString> candidates;
    for (const char* key : {"barcode", "tallyBarcode", "sku"})
        if (QString code = textAt(article, key).trimmed(); !code.isEmpty()) candidates.push_back(code);
    // Longest first, or a shorter code could cut too little: with "KU1" and "KU12", the scan
    // "KU12-M" must leave "M", not "2-M".
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const QString& a, const QString& b) { return a.size() > b.size(); });
    for (const QString& code : candidates) {
        // A code as long as the scan is passed over, so something is left after the cut. No
        // separator is required behind the code: "KU12M" also leaves "M".
        if (code.size() >= scanned.size() || !scanned.startsWith(code, Qt::CaseInsensitive)) continue;
        QString rest = scanned.mid(code.size());
        qsizetype lead = 0;
        while (lead < rest.size() && (isPartSeparator(rest[lead]) || rest[lead] == u' ')) ++lead;
        return rest.mid(lead);
    }
    return scanned;
}

// Cuts a trailing pack word ("-B", "/SET", or the whole rest) and answers its mode.
QString takePackSuffix(QString& rest)
{
    for (const PackSuffix& suffix : kPackSuffixes) {
        const QLatin1String word(suffix.text);
        if (!rest.endsWith(word, Qt::CaseInsensitive)) continue;
        const qsizetype start = rest.size() - word.size();
        // The word must stand alone, so the S of "RED-XS" is no pack mark. In "M-RED-B" the B
        // starts at 6 behind a separator, and cutting at 5 leaves "M-RED".
        if (start > 0 && !isPartSeparator(rest[start - 1])) continue;
        rest.truncate(start > 0 ? start - 1 : 0);
        while (!rest.isEmpty() && isPartSeparator(rest.back())) rest.chop(1);
        return QString::fromLatin1(suffix.mode);
    }
    return {};
}

std::optional<QString> listed(const QString& part, const QStringList& values)
{
    // Answers the list's own spelling, so a scanned "RED" comes back as the article's "Red".
    for (const QString& value : values)
        if (value.compare(part, Qt::CaseInsensitive) == 0) return value;
    return std::nullopt;
}

} // namespace

std::vector<Json> variantBarcodeRows(const Json& article)
{
    try {
        return records(article, "variantBarcodes");
    } catch (const FormatError&) {
        // A malformed table names no variant; the article's own code still applies.
        return {};
    }
}

ScannedVariant extractScannedVariant(const QString& scannedText, const Json& article)
{
    ScannedVariant result;
    const QString scanned = scannedText.trimmed();
    // Blank text answers an empty result, even when the article carries a matched row.
    if (scanned.isEmpty()) return result;

    if (const auto row = exactRow(scanned, article)) {
        result.size = textAt(*row, "size").trimmed();
        result.color = textAt(*row, "color").trimmed();
        result.packMode = textAt(*row, "packMode").trimmed().toLower();
        result.packQty = lenientReal(*row, "packQty");
        const QString code = textAt(*row, "code").trimmed();
        // A matched row without a code of its own reports the scanned text, so `code` is set
        // whenever a row matched.
        result.code = code.isEmpty() ? scanned : code;
        return result;
    }

    const auto listAt = [&](const char* key) {
        const Json* value = presentAt(article, key);
        return value ? variantListText(*value) : QString();
    };
    const QStringList sizes = splitVariantTokens(listAt("sizes"));
    const QStringList colors = splitVariantTokens(listAt("colors"), {.expandRanges = false});
    QString rest = afterBaseCode(scanned, article);
    result.packMode = takePackSuffix(rest);

    static const QRegularExpression partSeparators(QStringLiteral("[-_/|]+"));
    for (const QString& rawPart : rest.split(partSeparators)) {
        const QString part = rawPart.trimmed();
        if (part.isEmpty()) continue;
        // The first part that fits wins. A listed size goes before one known only to sizeRank,
        // which is taken in upper case. With sizes S, M, L and colours Red, Blue, "KU12-M-RED-B"
        // ends as M, Red and box.
        if (result.size.isEmpty()) {
            if (const auto size = listed(part, sizes)) result.size = *size;
            else if (sizeRank(part.toUpper())) result.size = part.toUpper();
        }
        if (result.color.isEmpty())
            if (const auto color = listed(part, colors)) result.color = *color;
    }
    // An article with a single size or colour needs no part for it in the code; with several, the
    // field stays empty.
    if (result.size.isEmpty() && sizes.size() == 1) result.size = sizes.first();
    if (result.color.isEmpty() && colors.size() == 1) result.color = colors.first();
    return result;
}
