#pragma once

#include "api/json.h"

#include <QString>
#include <optional>
#include <vector>

// What a scanned code stands for in one article.
struct ScannedVariant
{
    QString size;
    QString color;
    std::optional<QString> code;  // the variant barcode that matched; none when no row did
    QString packMode;             // "box", "piece", "set", a row's own mode, or empty
    std::optional<double> packQty;
};

// An exact variant barcode row of the article (or the one the lookup matched), else the article's
// own code followed by size, colour and pack parts ("KU12-M-RED-B").
[[nodiscard]] ScannedVariant extractScannedVariant(const QString& scanned, const Json& article);

// The article's variant barcode rows; none when the table is missing or malformed.
[[nodiscard]] std::vector<Json> variantBarcodeRows(const Json& article);
