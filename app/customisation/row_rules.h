#pragma once

#include "api/json.h"

#include <QColor>
#include <QString>

#include <optional>

// The action of the first row rule of the customisation runtime document that matches the record
// for the target ("article", "customer"), as a copy; none without a document or a match.
[[nodiscard]] std::optional<Json> matchQuarnRowRule(const std::optional<Json>& runtime, const QString& target,
                                                    const Json& record);
// Six hexadecimal digits, with or without one "#", as an opaque colour; none for anything else.
[[nodiscard]] std::optional<QColor> parseQuarnHexColor(const Json& value);
