/*
 * Turns a quotation record into the texts and amounts that the list, the dialog and the PDF show.
 * shownAmount keeps a hidden amount apart from a zero one, and quoteListEntry and quoteDialogText
 * rely on it to leave texts or rows empty. The functions share no state and only read the record.
 */
#include "sale_books/quotations_model.h"

#include "api/file_names.h"
#include "api/record_reader.h"
#include "api/values.h"

#include <cmath>

namespace {

}  // namespace

QString plainNumber(const Json& value)
{
    if (value.is_number_integer()) return qs(value.dump());
    if (value.is_number_float()) {
        const double number = value.get<double>();
        if (number == std::trunc(number) && std::abs(number) < 1e15)
            return QString::number(static_cast<qint64>(number));
        return QString::number(number, 'g', 15);
    }
    return qs(jsonText(value));
}

qint64 amountOf(const Json& record, const char* key)
{
    if (!record.is_object()) return 0;
    const auto it = record.find(key);
    if (it == record.end() || !it->is_number()) return 0;
    if (it->is_number_integer()) return it->get<qint64>();
    // Rounds halves away from zero: 1234.5 becomes 1235 and -1234.5 becomes -1235.
    return std::llround(it->get<double>());
}

std::optional<qint64> shownAmount(const Json& record, const char* key)
{
    // contains() must come before record[key], which on a const record may only be used with a key
    // that exists.
    if (!record.is_object() || !record.contains(key) || record[key].is_null()) return std::nullopt;
    return amountOf(record, key);
}

std::vector<Json> quoteLines(const Json& quote)
{
    try {
        return records(quote, "lines");
    } catch (const std::exception&) {
        // Lines that cannot be read count as none, so one spoiled record still gets its list entry
        // and its dialog.
        return {};
    }
}

QuoteListEntry quoteListEntry(const Json& quote, bool first)
{
    QuoteListEntry entry;
    entry.company = textAt(quote, "company");
    entry.validity = textAt(quote, "number") + QStringLiteral(" · Valid until ") + textAt(quote, "validUntil");
    entry.draftLine = QStringLiteral("Draft · ") + counted(quoteLines(quote).size(), QStringLiteral("article line"));
    if (const auto total = shownAmount(quote, "totalPaise")) entry.total = money(*total);
    entry.anchor = first ? QStringLiteral("quote-list") : QStringLiteral("quote-") + textAt(quote, "id");
    return entry;
}

QuoteDialogText quoteDialogText(const Json& quote)
{
    QuoteDialogText dialog;
    dialog.title = textAt(quote, "number");
    dialog.subtitle = textAt(quote, "company") + QStringLiteral(" · ") + textAt(quote, "contact") + QStringLiteral(" · Draft");
    dialog.validity = QStringLiteral("Valid until ") + textAt(quote, "validUntil");
    for (const Json& line : quoteLines(quote)) {
        QuoteLineText row;
        row.name = textAt(line, "name");
        row.detail = textAt(line, "sku") + QStringLiteral(" · ") + plainNumber(line.value("quantity", Json())) + QLatin1Char(' ')
                   + textAt(line, "unit");
        if (const auto rate = shownAmount(line, "ratePaise")) row.detail += QStringLiteral(" × ") + money(*rate);
        row.variant = textAt(line, "variant");
        if (const auto total = shownAmount(line, "totalPaise")) row.total = money(*total);
        dialog.lines.push_back(std::move(row));
    }
    dialog.subtotal = shownAmount(quote, "subtotalPaise");
    // Only the dialog's copy changes sign; the PDF reads the record's field as it is.
    if (const auto discount = shownAmount(quote, "discountPaise")) dialog.discount = -*discount;
    dialog.tax = shownAmount(quote, "taxPaise");
    dialog.total = shownAmount(quote, "totalPaise");
    dialog.terms = textAt(quote, "terms");
    return dialog;
}

QString pdfMoney(qint64 paise)
{
    return QStringLiteral("INR ") + hundredthsText(paise);
}

QString pdfTaxRate(qint64 basisPoints)
{
    // Negating as unsigned stays defined even for the smallest qint64. The sign is added
    // separately below, since -50 has 0 whole percent and would lose it: it gives "-0.5%". For
    // 1225 the remainder 25 is kept whole, "12.25%"; for 505 it is padded, "5.05%"; for 1250 it
    // shortens to "12.5%".
    const quint64 magnitude = basisPoints < 0 ? 0 - static_cast<quint64>(basisPoints) : static_cast<quint64>(basisPoints);
    const quint64 hundredths = magnitude % 100;
    // Shortest form with at least one decimal: 5.0, 2.5, 12.25.
    const QString decimals = hundredths % 10 == 0 ? QString::number(hundredths / 10)
                                                  : QStringLiteral("%1").arg(hundredths, 2, 10, QLatin1Char('0'));
    return (basisPoints < 0 ? QStringLiteral("-") : QString()) + QString::number(magnitude / 100) + QLatin1Char('.')
         + decimals + QLatin1Char('%');
}

QString quoteFileName(const Json& quote)
{
    const QString number = textAt(quote, "number");
    // A bare ".pdf" would be a hidden file that the opened folder does not show.
    if (number.isEmpty()) return QStringLiteral("Quotation.pdf");
    return replaceFileNameCharacters(number) + QStringLiteral(".pdf");
}
