#pragma once

#include "api/json.h"

#include <QString>
#include <QStringList>

#include <vector>

// A variant barcode row is a map with, in this order: code, size, color, packMode ("box",
// "piece", "set" or "unit"), packQty (pieces in one scan), label and source ("auto", "manual" or
// "tally"). Articles keep their rows in variantBarcodes.

// How an article's codes are laid out, stored as its barcodeSplitMode.
struct BarcodeSplitMode
{
    QString key;
    QString label;
};

// "single", "box", "piece", "both" and "set", in the order they are offered.
[[nodiscard]] const std::vector<BarcodeSplitMode>& barcodeSplitModes();
inline constexpr auto kDefaultBarcodeSplitMode = "box";

struct VariantBarcodeOptions
{
    bool boxSuffix = false;          // "-B" on the box codes of mode "box" too
    Json existing = Json::array();   // the article's rows now: its manual and tally ones are kept
};

// The rows of an article: generated ones first (sizes outer, colours inner, a pair's box row
// before its piece row), a kept row's code standing in for the generated one of its size,
// colour and packing, then the kept rows that found no place. Codes are unique ignoring case;
// the first row with a code wins. Sizes and colours come split and are neither sorted nor
// de-duplicated here. A set size of 0 or less is worked out from the sizes.
[[nodiscard]] Json generateVariantBarcodes(const QString& base, const QStringList& colours, const QStringList& sizes,
                                           const QString& splitMode, double piecesPerBox, double setSize,
                                           const VariantBarcodeOptions& options = {});

// A row's packing as stickers print it: "1 Box = 12 pcs", "1 Pc", "1 Set = 24 pcs".
[[nodiscard]] QString variantBarcodePackLabel(const Json& row);

// A row's display text: "M / Navy · Box (12)", "Red · Piece", "Box (6)".
[[nodiscard]] QString variantBarcodeLabel(const QString& size, const QString& colour, const QString& packMode,
                                          double packQty);
