/*
 * Runs a workspace's enabled rules over a record about to be saved and either returns it, perhaps
 * with a lower discount, or refuses it. The overloads differ in where the state comes from and end
 * in the one that takes it ready-made. That one skips rules whose trigger, pack or condition does
 * not fit and carries out at most one action per rule. Rules run in stored order on the same
 * record, so a later rule sees a discount an earlier one has lowered.
 */
#include "customisation/quarn_rules.h"

#include "common/request_values.h"
#include "customisation/quarn_state.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace {

constexpr auto kBlocked = "Blocked by Nabru Quarn rule.";

std::string textForm(const Json& value)
{
    if (value.is_string()) return value.get<std::string>();
    return value.dump();
}

// `std::tolower` is undefined for most negative values, hence the unsigned char. It works byte by
// byte, so a letter of several UTF-8 bytes is not folded as a letter.
std::string lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

std::string trimmed(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t\r\n");
    // Text of blanks alone must leave here, as `substr` throws when started at `npos`.
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// A field as rules name it: "customFields.x", or the record's own field falling back to the custom one.
const Json* fieldOf(const Json& record, const std::string& field)
{
    static const Json none;
    const auto custom = record.find("customFields");
    const bool hasCustom = custom != record.end() && custom->is_object();
    constexpr std::string_view kPrefix = "customFields.";
    // The prefix passes over the record's own field: "customFields.size" reads the custom `size`
    // even if the record has a `size` too.
    if (field.rfind(kPrefix, 0) == 0) {
        if (!hasCustom) return nullptr;
        const auto it = custom->find(field.substr(kPrefix.size()));
        return it == custom->end() ? nullptr : &*it;
    }
    // An own field holding null gives way to the custom field of that name.
    if (const auto own = record.find(field); own != record.end() && !own->is_null()) return &*own;
    if (!hasCustom) return nullptr;
    const auto it = custom->find(field);
    return it == custom->end() ? nullptr : &*it;
}

// 0 and false are not blank, as their text is "0" and "false".
bool blank(const Json* value) { return !value || value->is_null() || trimmed(textForm(*value)).empty(); }

double numberOf(const Json* value)
{
    if (!value) return 0;
    if (value->is_number()) return value->get<double>();
    const auto text = trimmed(textForm(*value));
    double number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    // The whole text must parse: " 12.5 " gives 12.5, but "12 kg" gives 0, as a missing field
    // does.
    return error == std::errc() && end == text.data() + text.size() ? number : 0;
}

// The same reading of a condition as the rows' badges: no field matches every record.
bool matches(const Json& condition, const Json& record)
{
    if (!condition.is_object()) return true;
    const auto stage = condition.value("stage", std::string());
    if (!stage.empty() && stage != "All" && textForm(record.value("stage", Json())) != stage) return false;
    const auto field = condition.value("field", std::string());
    if (field.empty()) return true;
    const Json* value = fieldOf(record, field);
    const bool hasExpected = condition.contains("equals") || condition.contains("value");
    const Json expected = condition.contains("equals") ? condition["equals"] : condition.value("value", Json());
    // Without an `op`, a condition with `equals` or `value` means "eq", and one with neither means
    // "nonempty".
    const auto op = condition.value("op", std::string(hasExpected ? "eq" : "nonempty"));
    if (op == "empty") return blank(value);
    if (op == "nonempty") return !blank(value);
    // Compared as text without case: 5 equals "5" and "Rome" equals "ROME", but 5.0 becomes "5.0"
    // and does not equal "5".
    if (op == "eq") return value && lower(textForm(*value)) == lower(textForm(expected));
    if (op == "neq") return !value || lower(textForm(*value)) != lower(textForm(expected));
    if (op == "gt") return numberOf(value) > numberOf(&expected);
    return true;
}

std::string messageOf(const Json& action, const std::string& fallback)
{
    const auto message = action.value("blockMessage", std::string());
    return message.empty() ? fallback : message;
}

} // namespace

Json quarnChecked(const Json& state, std::string_view trigger, Json record)
{
    if (!record.is_object()) return record;
    for (const auto& rule : state["rules"]) {
        if (rule.value("trigger", std::string()) != trigger || rule.value("enabled", Json()) != Json(true) ||
            !quarnEntryApplies(state, rule) || !matches(rule.value("condition", Json::object()), record))
            continue;
        const auto action = rule.value("action", Json::object());
        if (!action.is_object()) continue;
        // The first action that fits wins: with `requireField` set, a cap or block in the same
        // rule is not looked at.
        if (const auto field = action.value("requireField", std::string()); !field.empty()) {
            if (blank(fieldOf(record, field))) refuse(messageOf(action, "Fill in " + field + " before saving."), 422);
        } else if (const auto cap = action.find("maxDiscountBps"); cap != action.end() && cap->is_number_integer()) {
            const auto discount = record.find("discountBps");
            // Only lowers: under rules capping at 1500 and then 1000, a discount of 2000 becomes
            // 1500, then 1000; one of 800 stays.
            if (discount != record.end() && discount->is_number() && discount->get<double>() > cap->get<double>())
                *discount = cap->get<std::int64_t>();
        } else if (action.value("block", Json()) == Json(true)) {
            refuse(messageOf(action, kBlocked), 422);
        }
    }
    return record;
}

Json quarnChecked(SqliteDb& db, const std::string& workspaceId, std::string_view trigger, Json record)
{
    return quarnChecked(quarnStateIn(db, workspaceId), trigger, std::move(record));
}

Json quarnChecked(Store& store, const std::string& workspaceId, std::string_view trigger, Json record,
                  const char* within)
{
    const auto state = quarnStateNow(store, workspaceId);
    if (!within) return quarnChecked(state, trigger, std::move(record));
    // When `within` names no object in the record, no rule runs and the record comes back
    // unchanged.
    if (record.is_object())
        if (const auto part = record.find(within); part != record.end() && part->is_object())
            *part = quarnChecked(state, trigger, std::move(*part));
    return record;
}
