#pragma once

#include "api/json.h"

#include <QString>

#include <optional>
#include <string>

// Reading the fields of a service record (a JSON map), with one rule for all
// of them: a record that is not a map, a missing key and a null value all read
// as nothing (no value, empty text, no number).
//
// Text is the value's text form (`jsonText`): strings as they are, numbers and
// booleans in their compact JSON form. `stringAt` (json.h) is the reader for a
// field that counts only when it is a string. The list of records under a key
// is `records` (values.h).

// The value under a key, or nullptr for nothing.
[[nodiscard]] const Json* fieldAt(const Json& record, const std::string& key);
// The value under a key, or null for nothing.
[[nodiscard]] const Json& valueAt(const Json& record, const std::string& key);
[[nodiscard]] QString textAt(const Json& record, const std::string& key);
[[nodiscard]] QString trimmedTextAt(const Json& record, const std::string& key);
// The text of a value that is there, told apart from nothing (an empty text is still a text).
[[nodiscard]] std::optional<QString> optionalTextAt(const Json& record, const std::string& key);
// Records are told apart by their id as text, whatever type the service sent.
[[nodiscard]] QString idOf(const Json& record);

// Whether a number written as text (trimmed, whole or decimal) counts as a number.
enum class NumberText { Refused, Read };
// A finite number, or none.
[[nodiscard]] std::optional<double> numberOf(const Json& value, NumberText text = NumberText::Refused);
[[nodiscard]] std::optional<double> numberAt(const Json& record, const std::string& key,
                                             NumberText text = NumberText::Refused);
