#pragma once

#include "api/json.h"

#include <QString>
#include <QtGlobal>
#include <optional>

// Readers of the maps an order line is made from. A null value counts as absent. Numbers are
// read strictly: a present value that is not a number fails the read, and one too large for
// 64 bits is refused rather than wrapped.

[[nodiscard]] const Json* presentAt(const Json& map, const char* key);
// The value's text form, empty when absent.
[[nodiscard]] QString textAt(const Json& map, const char* key);
[[nodiscard]] std::optional<double> realAt(const Json& map, const char* key);
// Truncated toward zero.
[[nodiscard]] std::optional<qint64> wholeAt(const Json& map, const char* key);
