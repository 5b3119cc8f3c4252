/*
 * Checks custom fields, quick macros, rules and extensions sent as JSON, and returns each as a
 * newly built object. Only the keys named here are copied, so unknown ones are dropped without an
 * error, and defaults are filled in on the way. The small helpers at the top read one value each
 * and refuse a bad one with a message for the sender. The code after a refuse call relies on it
 * not returning, since it goes on to use the value just tested. A rule is put together from a
 * condition and an action, and its trigger decides which form the action takes.
 */
#include "customisation/quarn_entries.h"

#include "common/amounts.h"
#include "common/field_rules.h"
#include "common/request_values.h"

#include <array>
#include <algorithm>

namespace {

// Text limits are compared with codePoints, not bytes. Several are shared: kMaxHelp also bounds
// default values, compared values and block messages, so changing it moves all of those.
constexpr std::size_t kMaxKey = 60;
constexpr std::size_t kMaxLabel = 80;
constexpr std::size_t kMaxShort = 40;
constexpr std::size_t kMaxHelp = 200;
constexpr std::size_t kMaxDescription = 500;
constexpr std::size_t kMaxTemplate = 2000;
constexpr std::size_t kMaxOptions = 50;
constexpr std::int64_t kMaxSortOrder = 10000;

constexpr std::array kTargets{"customer", "article", "quotation", "order_form"};
constexpr std::array kTypes{"text", "number", "currency", "date", "dropdown", "boolean"};
constexpr std::array kScopes{"All", "Customer", "Quotation", "Order", "Follow-up", "WhatsApp"};
constexpr std::array kTriggers{"before_customer_save", "after_customer_save", "before_article_save",
                               "before_quote_save",    "before_order_save",   "row_style"};
constexpr std::array kOperators{"eq", "neq", "empty", "nonempty", "gt"};

// Compares contents, since one side is a std::string, and is case-sensitive: "Customer" is a macro
// scope but not a custom field target.
template <std::size_t N>
bool oneOf(const std::array<const char*, N>& words, const std::string& word)
{
    return std::any_of(words.begin(), words.end(), [&](const char* w) { return word == w; });
}

// Visible text of at most `most` characters; empty allowed unless `required`.
std::string text(const Json& body, const char* key, std::string_view what, std::size_t most, bool required,
                 Lines lines = Lines::one)
{
    const auto sent = optionalText(body, key, std::string(what) + " must be text.");
    const auto cleaned = visibleText(sent, lines);
    if (!cleaned) refuse(std::string(what) + " holds characters that cannot be shown.");
    if (required && cleaned->empty()) refuse(std::string(what) + " is required.");
    // Measured on the cleaned text, the same text that is returned and stored.
    if (codePoints(*cleaned) > most) refuse(keepTo(what, most));
    return *cleaned;
}

// Letters, digits, "_", "-" and ".": a key names a value in records and requests.
std::string key(const Json& body, std::string_view what)
{
    // Passing `required` as true means a key is never empty. Whether another entry already uses
    // the same key is not looked at here.
    auto word = text(body, "key", what, kMaxKey, true);
    for (const char c : word)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
              c == '.'))
            refuse(std::string(what) + " may hold letters, digits, \"_\", \"-\" and \".\" only.");
    return word;
}

// Missing and null both mean `fallback`; the text "true" or the number 1 is refused, not
// converted.
bool flag(const Json& body, const char* key, bool fallback, std::string_view what)
{
    const auto it = body.find(key);
    if (it == body.end() || it->is_null()) return fallback;
    if (!it->is_boolean()) refuse(std::string(what) + " must be true or false.");
    return it->get<bool>();
}

// Returns a reference, either into `body` or to the shared empty object, so `body` must outlive
// its use. The empty object is static because a reference to a local one would dangle.
const Json& object(const Json& body, const char* key, std::string_view what)
{
    static const Json empty = Json::object();
    const auto it = body.find(key);
    if (it == body.end() || it->is_null()) return empty;
    if (!it->is_object()) refuse(std::string(what) + " must be an object.");
    return *it;
}

// A value a condition compares with: short text, a number or a truth value.
Json comparedValue(const Json& value)
{
    // These are kept as sent, null included; lists and objects fall through to the refusal below.
    if (value.is_null() || value.is_boolean() || value.is_number()) return value;
    if (!value.is_string()) refuse("A rule's compared value must be text, a number or true or false.");
    const auto cleaned = visibleText(value.get<std::string>());
    if (!cleaned) refuse("A rule's compared value holds characters that cannot be shown.");
    if (codePoints(*cleaned) > kMaxHelp) refuse(keepTo("A rule's compared value", kMaxHelp));
    return *cleaned;
}

bool isHexColour(const std::string& colour)
{
    // The length is tested first, so reading colour[0] is in range even for empty text. The short
    // form "#fff" has 4 characters and is refused.
    return colour.size() == 7 && colour[0] == '#' &&
           std::all_of(colour.begin() + 1, colour.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
           });
}

// Every part is optional, and an empty text is left out of the result instead of being stored as
// "". An empty object therefore gives an empty condition.
Json checkedCondition(const Json& sent)
{
    Json condition = Json::object();
    if (const auto target = text(sent, "target", "A rule's target", kMaxShort, false); !target.empty())
        condition["target"] = target;
    if (const auto stage = text(sent, "stage", "A rule's stage", kMaxShort, false); !stage.empty())
        condition["stage"] = stage;
    if (const auto field = text(sent, "field", "A rule's field", kMaxLabel, false); !field.empty())
        condition["field"] = field;
    if (const auto op = text(sent, "op", "A rule's operator", kMaxShort, false); !op.empty()) {
        if (!oneOf(kOperators, op)) refuse("A rule's operator is eq, neq, empty, nonempty or gt.");
        condition["op"] = op;
    }
    // Either name may carry the compared value, and both are kept when both are sent. Presence is
    // what counts here, so a null or an empty text is stored, unlike the parts above.
    for (const char* compared : {"equals", "value"})
        if (const auto it = sent.find(compared); it != sent.end()) condition[compared] = comparedValue(*it);
    return condition;
}

// A row style carries a badge, any other trigger exactly one effect on the save. Keys belonging to
// the other form are not copied.
Json checkedAction(const Json& sent, bool rowStyle)
{
    Json action = Json::object();
    // Read before the split, so an unusable message is refused for a row style too, although that
    // form does not store it.
    const auto message = text(sent, "blockMessage", "A rule's message", kMaxHelp, false);
    if (rowStyle) {
        action["flagLabel"] = text(sent, "flagLabel", "A badge label", kMaxShort, true);
        const auto colour = text(sent, "badgeColor", "A badge colour", kMaxShort, false);
        if (!colour.empty() && !isHexColour(colour)) refuse("A badge colour is \"#\" and six hexadecimal digits.");
        action["badgeColor"] = colour.empty() ? "#234C3E" : colour;
        return action;
    }
    const bool require = sent.contains("requireField"), cap = sent.contains("maxDiscountBps");
    // Adds up the effects asked for: requireField with block true makes 2 and is refused, as is an
    // empty action with 0. block false adds nothing, but the other two count as soon as their key
    // is present, even with null.
    if (int(require) + int(cap) + int(flag(sent, "block", false, "A rule's block")) != 1)
        refuse("A rule's action requires a field, caps a discount or blocks the save: one of them.");
    if (require) action["requireField"] = text(sent, "requireField", "A required field", kMaxLabel, true);
    else if (cap)
        action["maxDiscountBps"] = wholeNumber(sent.at("maxDiscountBps"), 0, kMaxBasisPoints,
                                               "A maximum discount is a whole number of basis points from 0 to 10000.");
    else action["block"] = true;
    // The message may go with any of the three effects and is left out when empty.
    if (!message.empty()) action["blockMessage"] = message;
    return action;
}

} // namespace

Json checkedCustomField(const Json& sent)
{
    if (!sent.is_object()) refuse("A custom field must be an object.");
    Json field{{"key", key(sent, "A field key")}, {"label", text(sent, "label", "A field label", kMaxLabel, true)}};
    const auto target = text(sent, "target", "A field's record kind", kMaxShort, true);
    if (!oneOf(kTargets, target)) refuse("A custom field is for customer, article, quotation or order_form.");
    field["target"] = target;
    const auto type = text(sent, "type", "A field type", kMaxShort, false);
    if (!type.empty() && !oneOf(kTypes, type))
        refuse("A field type is text, number, currency, date, dropdown or boolean.");
    // Stored with its default before the dropdown check below, which reads it back from `field`.
    field["type"] = type.empty() ? "text" : type;
    Json options = Json::array();
    if (const auto it = sent.find("options"); it != sent.end() && !it->is_null()) {
        if (!it->is_array()) refuse("Dropdown options must be a list of texts.");
        if (it->size() > kMaxOptions) refuse(atMost("Offer", kMaxOptions, " dropdown options."));
        for (const auto& option : *it) {
            // text looks a value up by key, so each bare option is wrapped in a one-key object to
            // pass through the same checks.
            const Json one{{"o", option}};
            options.push_back(text(one, "o", "A dropdown option", kMaxLabel, true));
        }
    }
    // Only a dropdown must have options; for other types the list is still stored, empty if none
    // were sent.
    if (field["type"] == "dropdown" && options.empty()) refuse("A dropdown needs at least one option.");
    field["options"] = options;
    // A boolean stays a boolean; everything else goes through text, and a missing default is not
    // left out of the field.
    if (const auto it = sent.find("defaultValue"); it != sent.end() && it->is_boolean()) field["defaultValue"] = *it;
    else field["defaultValue"] = text(sent, "defaultValue", "A default value", kMaxHelp, false);
    field["required"] = flag(sent, "required", false, "Required");
    field["showInPdf"] = flag(sent, "showInPdf", false, "Shown on PDFs");
    // Null counts as missing here and gives 100, while a sent 0 is a real order and is kept.
    field["sortOrder"] = sent.contains("sortOrder") && !sent.at("sortOrder").is_null()
                             ? wholeNumber(sent.at("sortOrder"), 0, kMaxSortOrder,
                                           "A display order is a whole number from 0 to 10000.")
                             : std::int64_t(100);
    if (const auto help = text(sent, "helpText", "A help text", kMaxHelp, false); !help.empty()) field["helpText"] = help;
    if (const auto hint = text(sent, "placeholder", "A hint", kMaxLabel, false); !hint.empty()) field["placeholder"] = hint;
    field["active"] = flag(sent, "active", true, "Active");
    return field;
}

Json checkedMacro(const Json& sent)
{
    if (!sent.is_object()) refuse("A quick macro must be an object.");
    // Uses text and not key, so a shortcut may hold characters such as "/" that the keys of
    // fields, rules and extensions may not.
    Json macro{{"key", text(sent, "key", "A macro shortcut", kMaxShort, true)}};
    const auto scope = text(sent, "scope", "Where a macro is shown", kMaxShort, false);
    if (!scope.empty() && !oneOf(kScopes, scope))
        refuse("A macro is shown in All, Customer, Quotation, Order, Follow-up or WhatsApp.");
    macro["scope"] = scope.empty() ? "All" : scope;
    macro["label"] = text(sent, "label", "A button label", kMaxLabel, true);
    // The one text here that asks for Lines::many; the others keep the default, Lines::one.
    macro["template"] = text(sent, "template", "A macro template", kMaxTemplate, true, Lines::many);
    return macro;
}

Json checkedRule(const Json& sent)
{
    if (!sent.is_object()) refuse("A rule must be an object.");
    Json rule{{"key", key(sent, "A rule key")}, {"name", text(sent, "name", "A rule name", kMaxLabel, true)}};
    const auto trigger = text(sent, "trigger", "A rule's trigger", kMaxShort, true);
    if (!oneOf(kTriggers, trigger)) refuse("A rule's trigger is not one the studio offers.");
    rule["trigger"] = trigger;
    rule["condition"] = checkedCondition(object(sent, "condition", "A rule's condition"));
    // The trigger has to be checked by now, because it picks the action's form: "row_style" needs
    // a flagLabel, while "before_quote_save" needs one of the three effects. A missing action
    // arrives as an empty object and is refused in either case.
    rule["action"] = checkedAction(object(sent, "action", "A rule's action"), trigger == "row_style");
    rule["enabled"] = flag(sent, "enabled", true, "Enabled");
    return rule;
}

// Only the key is required. The other texts are stored even when empty, and an extension stays off
// unless enabled is sent as true, whereas a rule starts on.
Json checkedExtension(const Json& sent)
{
    if (!sent.is_object()) refuse("An extension must be an object.");
    Json extension{{"key", key(sent, "An extension key")}};
    extension["name"] = text(sent, "name", "An extension name", kMaxLabel, false);
    extension["category"] = text(sent, "category", "An extension category", kMaxShort, false);
    extension["description"] = text(sent, "description", "An extension description", kMaxDescription, false);
    extension["enabled"] = flag(sent, "enabled", false, "Enabled");
    return extension;
}

// Unlike flag there is no fallback: missing and null are refused. A body that is not an object is
// refused as well, since find then returns end().
bool checkedEnabled(const Json& body)
{
    const auto it = body.find("enabled");
    if (it == body.end() || !it->is_boolean()) refuse("Send enabled as true or false.");
    return it->get<bool>();
}
