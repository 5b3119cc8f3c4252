#pragma once

#include "api/json.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QImage>
#include <QString>

// The printable quotation draft (or order form, by `documentType`) of one saved record, A4
// portrait with the brand header and a page footer on every page.

// What the document is built from, read before the worker runs.
struct QuotePdfAssets
{
    QImage brand;
    QString fontFamily;
};

// Reads the brand image and the document fonts (the system's Arial when its file is there, else
// Manrope; the Devanagari fallback) on a worker; throws when an asset cannot be read.
QCoro::Task<QuotePdfAssets> loadQuotePdfAssets();
// Lays the document out and returns its bytes; throws when the image cannot be decoded.
[[nodiscard]] QByteArray renderQuotePdf(const Json& quote, const QString& businessName, const QuotePdfAssets& assets);
// Builds the document on a worker.
QCoro::Task<QByteArray> quotePdfBytes(Json quote, QString businessName);
// Writes the document into "<data root>/data/exports" and completes with the file's path. A
// second export of the same quotation replaces its file; any other file of that name is kept
// and the document goes under "<name> (2).pdf", "(3)" and so on.
QCoro::Task<QString> exportQuote(Json quote, QString businessName);
