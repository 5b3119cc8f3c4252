#pragma once

#include "api/json.h"
#include "api/record_reader.h"

#include <QString>
#include <QtGlobal>
#include <optional>

// Readers of the maps an order line is made from, on top of the record reader (`fieldAt`,
// `textAt`: a null value counts as absent). Numbers are read strictly: a present value that is
// not a number fails the read, and one too large for 64 bits is refused rather than wrapped.

// The value under a key, or nullptr when it is absent or null (the record reader's `fieldAt`).
[[nodiscard]] inline const Json* presentAt(const Json& map, const char* key) { return fieldAt(map, key); }
[[nodiscard]] std::optional<double> realAt(const Json& map, const char* key);
// Truncated toward zero.
[[nodiscard]] std::optional<qint64> wholeAt(const Json& map, const char* key);
