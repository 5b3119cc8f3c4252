#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The order composer's size, colour and quantity rules, which this layer sits below. They must
// read exactly as the composer reads them, so a barcode made here resolves there.
namespace barcodes {

// Distinct tokens of a size or colour list in first-seen order; with ranges, "28-36" reads as
// sizes 28, 30, … 36.
[[nodiscard]] QStringList splitVariantTokens(const QString& text, bool expandRanges = true);

// Quantities are reals kept to 3 decimals, halves away from zero.
[[nodiscard]] double roundQty3(double value);

// Whole numbers without decimals ("12" for 11.9996), else at most two decimals without trailing
// zeros ("2.5", "1.33").
[[nodiscard]] QString formatQty(double value);

// A number as typed into a form: sign, digits, a point, an exponent ("12", "12.5", ".5", "1e3");
// none for anything else, infinities included.
[[nodiscard]] std::optional<double> readTypedNumber(const QString& text);

}  // namespace barcodes
