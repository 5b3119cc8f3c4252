#pragma once

#include "api/json.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

#include <vector>

// A sheet of Code 128 stickers for an article's variant barcode rows: A4 pages, three stickers a
// row, each with the article, the variant and its packing, an optional price and the code.

// The text a code's bars carry: trimmed, without what printable ASCII does not hold;
// "000000" when nothing is left.
[[nodiscard]] QString safeBarcodeData(const QString& code);

// Why a code cannot go on a sticker: its bars would be too narrow to scan even across the
// sticker's whole width. Empty when it fits.
[[nodiscard]] QString stickerCodeRefusal(const QString& code);

// The rows the sheet prints: those with a code. An empty list prints one sticker made from the
// article itself (its barcode, Tally barcode, code or "ITEM").
[[nodiscard]] std::vector<Json> stickerRows(const Json& article, const Json& rows);

// What one sticker says above its bars.
struct StickerTexts
{
    QString title;    // "<sku> · <name>"
    QString variant;  // "Sz: M · Red · 1 Box = 12 pcs"
    QString price;    // "INR 9.99/piece", empty when not shown
    QString data;     // what the bars encode
};
[[nodiscard]] StickerTexts stickerTexts(const Json& article, const Json& row, bool showPrice);

// "Barcodes_<sku, else name, else barcodes>.pdf", each character a file name may not hold as "_".
[[nodiscard]] QString barcodeLabelsFileName(const Json& article);

// Registers the sheet's one font and completes with its family: the system's Arial on Windows,
// else the program's own. Throws when neither can be read.
QCoro::Task<QString> loadLabelPdfFont();

// The whole sheet as PDF bytes, drawn on a worker; throws when the font cannot be read or a code
// cannot be drawn or is too long to scan.
QCoro::Task<QByteArray> barcodeLabelsPdfBytes(Json article, Json rows, bool showPrice);

// Builds the sheet on a worker and writes it to "<data root>/data/exports"; completes with the
// file's path. A second export of the same article replaces its file; another article whose name
// sanitises alike gets a numbered name beside it.
QCoro::Task<QString> exportBarcodeLabelsPdf(Json article, Json rows, bool showPrice);
