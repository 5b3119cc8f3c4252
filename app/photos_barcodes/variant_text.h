#pragma once

#include <QString>

#include <optional>

namespace barcodes {

// A number as typed into a form: sign, digits, a point, an exponent ("12", "12.5", ".5", "1e3");
// none for anything else, infinities included.
[[nodiscard]] std::optional<double> readTypedNumber(const QString& text);

}  // namespace barcodes
