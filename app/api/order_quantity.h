#pragma once

#include <QString>

// Quantities are reals kept to 3 decimals, halves away from zero.
[[nodiscard]] double roundQty3(double value);

// Whole numbers without decimals ("12" for 11.9996), else at most two decimals without
// trailing zeros ("2.5", "0.33").
[[nodiscard]] QString formatQty(double value);
