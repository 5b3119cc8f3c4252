#pragma once

#include "api/json.h"

#include <QString>

#include <optional>
#include <vector>

// What the Quotations list, the quotation dialog and the quotation PDF show of one record.
// Every saved quotation is presented as a draft. The service leaves rates and amounts out
// for a teammate who may not see rates: those show nothing, never a zero.

struct QuoteListEntry
{
    QString company;
    QString validity;  // number and valid-until date
    QString draftLine;
    QString total;
    QString anchor;
};

// `first`: the first entry of the list carries the list's guide anchor.
[[nodiscard]] QuoteListEntry quoteListEntry(const Json& quote, bool first);

struct QuoteLineText
{
    QString name;
    QString detail;   // code, quantity, unit and rate (when shown)
    QString variant;  // empty: no second caption
    QString total;    // empty when hidden
};

struct QuoteDialogText
{
    QString title;
    QString subtitle;
    QString validity;
    std::vector<QuoteLineText> lines;
    // None when hidden: the dialog leaves the row out.
    std::optional<qint64> subtotal;
    std::optional<qint64> discount;  // already negated for its row
    std::optional<qint64> tax;
    std::optional<qint64> total;
    QString terms;
};

[[nodiscard]] QuoteDialogText quoteDialogText(const Json& quote);

// A number as the record holds it: 12, 2.5.
[[nodiscard]] QString plainNumber(const Json& value);
// Whole paise of an amount field; 0 when missing.
[[nodiscard]] qint64 amountOf(const Json& record, const char* key);
// The same, none when the record leaves the field out (a hidden rate or amount).
[[nodiscard]] std::optional<qint64> shownAmount(const Json& record, const char* key);
[[nodiscard]] std::vector<Json> quoteLines(const Json& quote);

// The PDF's own number forms: "INR 1234.56" without grouping, tax "5.0%" / "2.5%".
[[nodiscard]] QString pdfMoney(qint64 paise);
[[nodiscard]] QString pdfTaxRate(qint64 basisPoints);
// "<number>.pdf" with every character but letters, digits, "_" and "-" as "_"; "Quotation.pdf"
// when there is no number.
[[nodiscard]] QString quoteFileName(const Json& quote);
