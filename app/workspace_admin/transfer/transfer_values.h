#pragma once

#include "api/json.h"

#include <QString>

#include <cmath>
#include <cstdint>

// Small readers shared by the upload and the two-way sync.
namespace transfer {

// A whole number under `key`, or `fallback` when it is missing or not a number.
inline std::int64_t integerAt(const Json& map, const char* key, std::int64_t fallback = 0)
{
    if (!map.is_object()) return fallback;
    const auto it = map.find(key);
    if (it == map.end()) return fallback;
    if (it->is_number_integer()) return it->get<std::int64_t>();
    if (it->is_number_float()) return std::int64_t(std::floor(it->get<double>()));
    return fallback;
}

inline bool flagAt(const Json& map, const char* key)
{
    if (!map.is_object()) return false;
    const auto it = map.find(key);
    return it != map.end() && it->is_boolean() && it->get<bool>();
}

inline const Json* objectAt(const Json& map, const char* key)
{
    if (!map.is_object()) return nullptr;
    const auto it = map.find(key);
    return it != map.end() && it->is_object() ? &*it : nullptr;
}

// Revisions, fingerprints and ids are compared as texts, whatever JSON kind the service used.
inline QString textAt(const Json& map, const char* key)
{
    if (!map.is_object()) return {};
    const auto it = map.find(key);
    return it == map.end() ? QString() : qs(jsonText(*it));
}

inline QString mebibytes(std::int64_t bytes)
{
    return QString::number(double(bytes) / 1048576.0, 'f', 1);
}

// "about N min" above a minute, "under a minute" otherwise.
inline QString minutesText(double seconds)
{
    if (seconds > 60) return QStringLiteral("about %1 min").arg(std::int64_t(std::ceil(seconds / 60)));
    return QStringLiteral("under a minute");
}

}  // namespace transfer
