// Row rules are read while list rows are drawn: no request, no state, one walk of the list.
#include "customisation/row_rules.h"

#include "api/api_exception.h"
#include "api/record_reader.h"
#include "api/values.h"

#include <algorithm>
#include <vector>

namespace {

constexpr auto kCustomPrefix = "customFields.";

// The text form rules compare: texts as they are, integers in decimal, reals with a fractional
// digit, booleans as words. Absent values are handled by the callers.
QString textForm(const Json& value)
{
    return qs(jsonText(value));
}

bool sameText(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

bool passes(const QString& op, const Json* value, const Json* expected)
{
    const QString expectedText = expected ? textForm(*expected) : QStringLiteral("null");
    if (op == QLatin1String("empty")) return !value || textForm(*value).trimmed().isEmpty();
    if (op == QLatin1String("nonempty")) return value && !textForm(*value).trimmed().isEmpty();
    if (op == QLatin1String("eq")) return value && sameText(textForm(*value), expectedText);
    if (op == QLatin1String("neq")) return !value || !sameText(textForm(*value), expectedText);
    if (op == QLatin1String("gt")) {
        // Whole or decimal, numbers written as text too; anything unreadable is 0.
        const auto number = [](const Json* v) { return v ? numberOf(*v, NumberText::Read).value_or(0) : 0.0; };
        return number(value) > number(expected);
    }
    // Operators this version does not know test nothing.
    return true;
}

bool matches(const Json& condition, const QString& target, const Json& record)
{
    const QString ruleTarget = textAt(condition, "target");
    if (!ruleTarget.isEmpty() && ruleTarget != target) return false;

    const QString stage = textAt(condition, "stage");
    if (!stage.isEmpty() && stage != QLatin1String("All")) {
        const Json* recordStage = fieldAt(record, "stage");
        if (!recordStage || textForm(*recordStage) != stage) return false;
    }

    const QString field = textAt(condition, "field");
    if (field.isEmpty()) return true;

    static const Json kNoCustomValues = Json::object();
    const Json* custom = fieldAt(record, "customFields");
    const Json& customValues = custom && custom->is_object() ? *custom : kNoCustomValues;
    const Json* value = nullptr;
    if (field.startsWith(QLatin1String(kCustomPrefix))) {
        value = fieldAt(customValues, us(field.mid(int(qstrlen(kCustomPrefix)))));
    } else {
        value = fieldAt(record, us(field));
        if (!value) value = fieldAt(customValues, us(field));
    }

    const bool hasEquals = condition.contains("equals");
    const bool hasValue = condition.contains("value");
    // An `equals` entry wins even when it holds null.
    const Json* expected = nullptr;
    if (hasEquals) expected = fieldAt(condition, "equals");
    else if (hasValue) expected = fieldAt(condition, "value");

    const auto opIt = condition.find("op");
    const QString op = opIt != condition.end() && !opIt->is_null()
                           ? textForm(*opIt)
                           : QLatin1String(hasEquals || hasValue ? "eq" : "nonempty");
    return passes(op, value, expected);
}

}  // namespace

std::optional<Json> matchQuarnRowRule(const std::optional<Json>& runtime, const QString& target, const Json& record)
{
    if (!runtime || !runtime->is_object()) return std::nullopt;
    std::vector<Json> rules;
    try {
        rules = records(*runtime, "rowRules");
    } catch (const FormatError&) {
        // A malformed rule list flags nothing rather than breaking the list that draws it.
        return std::nullopt;
    }
    static const Json kEmptyCondition = Json::object();
    for (const Json& rule : rules) {
        const auto condition = rule.find("condition");
        const bool conditionIsMap = condition != rule.end() && condition->is_object();
        if (!matches(conditionIsMap ? *condition : kEmptyCondition, target, record)) continue;
        const auto action = rule.find("action");
        return action != rule.end() && action->is_object() ? *action : Json::object();
    }
    return std::nullopt;
}

std::optional<QColor> parseQuarnHexColor(const Json& value)
{
    QString text = value.is_null() ? QString() : textForm(value).trimmed();
    if (const auto hash = text.indexOf(QLatin1Char('#')); hash >= 0) text.remove(hash, 1);
    if (text.size() != 6) return std::nullopt;
    const auto hexDigit = [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
    };
    if (!std::all_of(text.begin(), text.end(), hexDigit)) return std::nullopt;
    const uint rgb = text.toUInt(nullptr, 16);
    return QColor::fromRgb(qRgb(int((rgb >> 16) & 0xFF), int((rgb >> 8) & 0xFF), int(rgb & 0xFF)));
}
