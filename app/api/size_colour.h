#pragma once

#include "api/json.h"

#include <QString>
#include <QStringList>
#include <optional>

// Garment size order: known labels by rank, then numbers in numeric order, then the rest by
// upper-case text. Negative, 0 or positive like any sort comparison.
[[nodiscard]] int compareSizeLabels(const QString& a, const QString& b);

// Rank of an upper-case garment size label ("FREE" 0 … "7XL" 12), none for other labels.
[[nodiscard]] std::optional<int> sizeRank(const QString& upperLabel);

struct VariantTokenOptions
{
    bool expandRanges = true;  // colours are split with this off
};

// Distinct tokens of a size or colour list in first-seen order; "28-36" reads as a range of sizes.
[[nodiscard]] QStringList splitVariantTokens(const QString& text, VariantTokenOptions options = {});

// An article's size or colour list as one text: a stored list is joined so it splits the same way.
[[nodiscard]] QString variantListText(const Json& value);

// Pieces in one box: the first of defaultPiecesPerBox, packingQuantity, setOf that reads as a
// number above 0; else 1.
[[nodiscard]] double parsePackingNumber(const Json& article);

// A plain decimal number (sign, digits, decimals, exponent) and nothing else around it.
[[nodiscard]] std::optional<double> readPlainNumber(const QString& text);
