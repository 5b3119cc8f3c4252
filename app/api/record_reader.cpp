/*
 * Looks up fields of a JSON map and converts them to text or to finite numbers. The keyed readers
 * all go through `fieldAt`, so what counts as nothing is decided in one place and the rest convert
 * what it found.
 */
#include "api/record_reader.h"

#include <cmath>

const Json* fieldAt(const Json& record, const std::string& key)
{
    if (!record.is_object()) return nullptr;
    const auto it = record.find(key);
    // The pointer leads into the record itself, so it must not outlive the record or a change to
    // it.
    return it == record.end() || it->is_null() ? nullptr : &*it;
}

const Json& valueAt(const Json& record, const std::string& key)
{
    // Shared by all calls, so that a reference can be returned even when there is no field.
    static const Json nothing;
    const Json* value = fieldAt(record, key);
    return value ? *value : nothing;
}

QString textAt(const Json& record, const std::string& key)
{
    const Json* value = fieldAt(record, key);
    return value ? qs(jsonText(*value)) : QString();
}

QString trimmedTextAt(const Json& record, const std::string& key)
{
    return textAt(record, key).trimmed();
}

std::optional<QString> optionalTextAt(const Json& record, const std::string& key)
{
    const Json* value = fieldAt(record, key);
    return value ? std::optional<QString>(qs(jsonText(*value))) : std::nullopt;
}

QString idOf(const Json& record)
{
    return textAt(record, "id");
}

std::optional<double> numberOf(const Json& value, NumberText text)
{
    if (value.is_number()) {
        const double number = value.get<double>();
        return std::isfinite(number) ? std::optional<double>(number) : std::nullopt;
    }
    if (text == NumberText::Refused || !value.is_string()) return std::nullopt;
    const QString written = qs(value.get<std::string>()).trimmed();
    bool ok = false;
    // Whole numbers first, so large ones keep every digit they can.
    if (const qlonglong whole = written.toLongLong(&ok); ok) return static_cast<double>(whole);
    const double decimal = written.toDouble(&ok);
    return ok && std::isfinite(decimal) ? std::optional<double>(decimal) : std::nullopt;
}

std::optional<double> numberAt(const Json& record, const std::string& key, NumberText text)
{
    const Json* value = fieldAt(record, key);
    return value ? numberOf(*value, text) : std::nullopt;
}
