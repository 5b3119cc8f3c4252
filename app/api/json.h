#pragma once

#include <QString>
#include <nlohmann/json.hpp>

// All service data keeps key order and tells integers, reals and text apart.
using Json = nlohmann::ordered_json;

// The text form of a JSON string, at the widget boundary.
inline QString qs(const std::string& utf8) { return QString::fromStdString(utf8); }
inline std::string us(const QString& text) { return text.toStdString(); }

// A value's text as screens show it: strings as they are, none as empty,
// everything else in its compact JSON form.
inline std::string jsonText(const Json& value)
{
    if (value.is_string()) return value.get<std::string>();
    if (value.is_null()) return {};
    return value.dump();
}

// The string under a key of a map, or `fallback` when it is missing or not text.
inline std::string stringAt(const Json& map, const char* key, std::string fallback = {})
{
    if (!map.is_object()) return fallback;
    auto it = map.find(key);
    return it != map.end() && it->is_string() ? it->get<std::string>() : fallback;
}
