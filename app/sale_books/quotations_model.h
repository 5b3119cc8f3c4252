#pragma once

#include "api/json.h"

#include <QString>

#include <vector>

// What the Quotations list, the quotation dialog and the quotation PDF show of one record.
// Every saved quotation is presented as a draft.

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
    QString detail;   // code, quantity, unit and rate
    QString variant;  // empty: no second caption
    QString total;
};

struct QuoteDialogText
{
    QString title;
    QString subtitle;
    QString validity;
    std::vector<QuoteLineText> lines;
    qint64 subtotal = 0;
    qint64 discount = 0;  // already negated for its row
    qint64 tax = 0;
    qint64 total = 0;
    QString terms;
};

[[nodiscard]] QuoteDialogText quoteDialogText(const Json& quote);

// A number as the record holds it: 12, 2.5.
[[nodiscard]] QString plainNumber(const Json& value);
// Whole paise of an amount field; 0 when missing.
[[nodiscard]] qint64 amountOf(const Json& record, const char* key);
[[nodiscard]] std::vector<Json> quoteLines(const Json& quote);

// The PDF's own number forms: "INR 1234.56" without grouping, tax "5.0%" / "2.5%".
[[nodiscard]] QString pdfMoney(qint64 paise);
[[nodiscard]] QString pdfTaxRate(qint64 basisPoints);
// "<number>.pdf" with every character but letters, digits, "_" and "-" as "_"; "Document.pdf"
// when there is no number.
[[nodiscard]] QString quoteFileName(const Json& quote);
