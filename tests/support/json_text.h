#pragma once

#include "api/json.h"

#include <QByteArray>

#include <string>

// JSON written with ' for " so that test tables stay readable.
inline Json jsonLiteral(const char* text)
{
    std::string quoted(text);
    for (char& c : quoted)
        if (c == '\'') c = '"';
    return Json::parse(quoted);
}

inline QByteArray jsonBody(const Json& value) { return QByteArray::fromStdString(value.dump()); }
