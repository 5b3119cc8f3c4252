#pragma once

// The article records and line checks the variant picker's tests share.
#include "support/json_text.h"
#include "support/order_line_fields.h"

#include <vector>

// A record from a base literal with the changes written over it; a null change removes the key.
inline Json recordWith(const char* base, const char* changes)
{
    Json record = jsonLiteral(base);
    record.update(jsonLiteral(changes));
    for (auto it = record.begin(); it != record.end();)
        it = it->is_null() ? record.erase(it) : std::next(it);
    return record;
}

// Each line's fields that the expectation names, in order.
inline bool linesMatch(const std::vector<OrderLineDraft>& lines, const Json& expected)
{
    if (lines.size() != expected.size()) {
        qWarning("%zu lines, expected %zu", lines.size(), expected.size());
        for (const auto& line : lines) qWarning("  %s", lineFields(line).dump().c_str());
        return false;
    }
    for (size_t i = 0; i < lines.size(); ++i)
        if (!lineHasFields(lines[i], expected[i])) return false;
    return true;
}
