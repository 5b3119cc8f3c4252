#pragma once

#include "api/json.h"

#include <QDate>
#include <QString>
#include <vector>

struct MoneyOptions
{
    bool compact = false;
};

// Amount in paise to "₹" text with Indian grouping; a null amount counts as 0.
[[nodiscard]] QString money(const Json& amount, MoneyOptions options = {});
[[nodiscard]] QString money(qint64 paise, MoneyOptions options = {});
struct HundredthsOptions
{
    // A whole amount without its ".00": "12" rather than "12.00"; "12.50" keeps its decimals.
    bool bareWhole = false;
};

// Hundredths (paise, basis points) as a plain decimal with two places and its sign, "-0.50",
// "1234.00": no symbol, no grouping, the form a field is edited in and read back from.
[[nodiscard]] QString hundredthsText(qint64 hundredths, HundredthsOptions options = {});
// A text as one percent-encoded path segment: only letters, digits and "-._~" stay, so "a/b" or
// "?" cannot reach another route.
[[nodiscard]] QString pathSegment(const QString& text);
// A text as one form-encoded query name or value: as a path segment, but a blank becomes "+";
// `alsoKept` names marks that stay as they are.
[[nodiscard]] QString queryComponent(const QString& text, const QByteArray& alsoKept = {});
// yyyy-mm-dd of the date as it stands, no time zone conversion.
[[nodiscard]] QString dateOnly(const QDate& date);
[[nodiscard]] QString dateOnly(const QDateTime& dateTime);
// A stored moment ("2027-01-01T04:30:00.000Z", with or without zone) as this computer's local
// date and time, "1 Jan 2027, 10:00"; a text that is no moment is given back as it is.
[[nodiscard]] QString localDateTime(const QString& stamp);
// A fresh version-4 UUID from a secure random source.
[[nodiscard]] QString requestId();
// Typed rupees (or percent) to hundredths; throws FormatError.
[[nodiscard]] qint64 parseHundredths(const QString& text);
// A typed percentage to hundredths (basis points) as parseHundredths reads it, except that a comma
// is refused: in a percentage it is a decimal comma, and "1,5" must not read as 15 %.
[[nodiscard]] qint64 parsePercentHundredths(const QString& text);
// The list of maps under a key; missing or null gives an empty list; throws FormatError on other shapes.
[[nodiscard]] std::vector<Json> records(const Json& answer, const char* key);
[[nodiscard]] bool isOpen(const Json& customer);
// Quotation totals: subtotalPaise, discountPaise, taxPaise, totalPaise.
[[nodiscard]] Json previewQuote(const std::vector<Json>& lines, qint64 discountBps);
// A count and its noun: "1 article", "0 articles", "2 boxes". Only exactly one takes the singular;
// the plural is the singular with "s" unless given.
[[nodiscard]] QString counted(qint64 count, const QString& singular, const QString& plural = {});
// The noun alone, for texts that write the number their own way ("2.5 boxes").
[[nodiscard]] QString countWord(double count, const QString& singular, const QString& plural = {});
// An order or stock unit after a quantity: "1 piece", "0 pieces", "2 dozen"; a unit that is not
// one of the known units (a Tally text such as "Nos") is left as it is.
[[nodiscard]] QString unitWord(double quantity, const QString& unit);
