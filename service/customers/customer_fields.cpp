/*
 * Turns the JSON an editor sends into a customer record that is fit to store. customerWithFields
 * starts from a copy of the stored record, or from a blank one, and lays over it the fields the
 * body holds, passing each through a check that returns the value to keep or throws HttpError. The
 * stored record is only read, so a refusal halfway leaves it as it was. It also serves as the
 * measure for old values: some checks accept a value today's rules would refuse if the record
 * already holds it. Rules that tie fields together run after the fields they depend on have been
 * laid in.
 */
#include "customers/customer_fields.h"

#include "common/amounts.h"
#include "common/field_rules.h"
#include "common/field_text.h"
#include "common/request_values.h"
#include "common/text_util.h"
#include "http/http_call.h"

#include <algorithm>

namespace {

// Limits for one phone text, for the length of the extra phone list and for the credit days.
constexpr std::size_t kMaxPhone = 40;
constexpr std::size_t kMaxExtraPhones = 20;
constexpr std::int64_t kMaxCreditDays = 3650;

// Short one-line fields, then the longer texts.
constexpr const char* kShortFields[] = {"phone",  "secondaryPhone", "city",      "state",
                                        "pincode", "country",       "fax",       "gstin",
                                        "agentName", "preferredTransport", "paymentTerms", "lostReason"};
// Checked against kMaxLongText, where the short fields get kMaxShortText or, for phones,
// kMaxPhone.
constexpr const char* kLongFields[] = {"interest", "notes", "deliveryAddress"};

// The text at `key`, empty when there is none (or no record).
std::string textIn(const Json* record, const char* key)
{
    // A value of another type, such as null or a number, also reads as empty, so callers can
    // compare old and new texts without checking types first.
    if (!record) return {};
    const auto it = record->find(key);
    return it != record->end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Holds the defaults a new customer keeps for fields the body leaves out. Those defaults are not
// run through the checks, so the stage, source, language and business type here must stay entries
// of their lists in customer_fields.h.
Json blankCustomer()
{
    // The credit fields start as null, meaning none given, which differs from a limit of 0; the
    // opportunity value has no such state and starts at 0.
    return Json{{"id", ""},
                {"company", ""},
                {"contact", ""},
                {"phone", ""},
                {"secondaryPhone", ""},
                {"additionalPhones", Json::array()},
                {"email", ""},
                {"city", ""},
                {"state", ""},
                {"pincode", ""},
                {"country", ""},
                {"fax", ""},
                {"gstin", ""},
                {"agentName", ""},
                {"preferredTransport", ""},
                {"paymentTerms", ""},
                {"creditDays", nullptr},
                {"creditLimitPaise", nullptr},
                {"deliveryAddress", ""},
                {"interest", ""},
                {"notes", ""},
                {"valuePaise", 0},
                {"stage", "New enquiry"},
                {"lostReason", ""},
                {"source", "WhatsApp"},
                {"language", "English"},
                {"followUp", ""},
                {"businessType", "unspecified"},
                {"categoryIds", Json::array()},
                {"preferredBrands", Json::array()},
                {"sharedWithUserIds", Json::array()},
                {"customFields", Json::object()},
                {"tallyGroup", ""},
                {"tallyAliases", Json::array()},
                {"updatedAt", ""}};
}

// A customer with no country counts as Indian, so its PIN code is checked by the Indian rule.
bool inIndia(const std::string& country)
{
    const auto name = lowered(country);
    return name.empty() || name == "india" || name == "bharat" || name == "भारत";
}

// A phone, GSTIN or PIN code as sent, checked unless it is the value stored already: a record
// from before these rules stays editable as long as the edit leaves that value alone.
void checkPhone(const std::string& phone, const std::string& before, const char* what)
{
    if (!phone.empty() && phone != before && !isPhoneNumber(phone))
        throw HttpError(400, std::string("Enter the ") + what + " as " + kPhoneRule + ", or leave it empty.");
}

// Returns what gstinOf makes of the text, which is what gets stored. An empty or unchanged value
// goes back as it is.
std::string checkedGstin(const std::string& gstin, const std::string& before)
{
    if (gstin.empty() || gstin == before) return gstin;
    const auto valid = gstinOf(gstin);
    if (!valid) throw HttpError(400, kGstinRule);
    return *valid;
}

// Builds the extra phone list to store: blanks tidied, empty entries dropped, and no number
// repeated or equal to the main or second phone. `before` is the stored list, whose numbers are
// accepted without the phone check.
Json phoneList(const Json& value, const std::string& phone, const std::string& secondary, const Json& before)
{
    const auto message = "Keep extra phone numbers to " + std::to_string(kMaxExtraPhones) + ", each at most " +
                         std::to_string(kMaxPhone) + " characters.";
    if (value.is_null()) return Json::array();
    if (!value.is_array()) throw HttpError(400, "Extra phone numbers must be a list of texts.");
    // Counted before blanks and duplicates are dropped, so 21 entries are refused even if some of
    // them are empty.
    if (value.size() > kMaxExtraPhones) throw HttpError(400, message);
    std::vector<std::string> out;
    for (const auto& entry : value) {
        if (!entry.is_string()) throw HttpError(400, "Extra phone numbers must be a list of texts.");
        // One blank between digit groups, as the editor keeps them.
        std::string number;
        // Trimming first matters: the loop drops leading blanks itself but would keep one trailing
        // blank. Inside the number a run shrinks to one space, so "98765", a space, a tab and
        // "43210" become "98765 43210".
        for (const char c : trimmed(boundedText(entry.get<std::string>(), kMaxPhone, message))) {
            const bool blank = c == ' ' || c == '\t' || c == '\n' || c == '\r';
            if (!blank) number.push_back(c);
            else if (!number.empty() && number.back() != ' ') number.push_back(' ');
        }
        // The comparison is by exact text, so the same digits spaced differently count as another
        // number.
        if (number.empty() || number == phone || number == secondary) continue;
        // Looked up after the blanks are tidied, so a stored number sent back with extra spaces
        // still passes as stored.
        const bool stored = before.is_array() && std::find(before.begin(), before.end(), Json(number)) != before.end();
        if (!stored && !isPhoneNumber(number))
            throw HttpError(400, std::string("Enter each extra phone number as ") + kPhoneRule + ".");
        // Keeps the first of equal numbers and the order they were sent in.
        if (std::find(out.begin(), out.end(), number) == out.end()) out.push_back(number);
    }
    return Json(out);
}

} // namespace

// Null gives an empty text, which is how a client clears a field. Length is checked before
// visibleText runs, so characters it would take out still count towards the limit. `key` is used
// only to word the messages.
std::string checkedText(const Json& value, const char* key, std::size_t maxCharacters)
{
    if (value.is_null()) return {};
    if (!value.is_string()) throw HttpError(400, std::string("The ") + key + " must be text.");
    const auto& text = boundedText(value.get_ref<const std::string&>(), maxCharacters,
                                   std::string("Keep the ") + key + " to " + std::to_string(maxCharacters) +
                                       " characters.");
    auto visible = visibleText(text, maxCharacters > kMaxShortText ? Lines::many : Lines::one);
    if (!visible)
        throw HttpError(400, std::string("Type the ") + key +
                                 " again: control characters (such as NUL) cannot be stored.");
    return std::move(*visible);
}

// Trims the entries, drops empty ones and keeps the first of equals, so " a", "a" and "" give just
// "a". Nothing here checks that an id exists; checkedSharing and checkedCategories add that.
Json checkedIdList(const Json& value, const char* key, std::size_t maxCharacters)
{
    if (value.is_null()) return Json::array();
    const auto message = std::string("The ") + key + " must be a list of at most " + std::to_string(kMaxListEntries) +
                         " texts of up to " + std::to_string(maxCharacters) + " characters.";
    if (!value.is_array() || value.size() > kMaxListEntries) throw HttpError(400, message);
    std::vector<std::string> out;
    for (const auto& entry : value) {
        // Measured before trimming, so surrounding blanks count towards the limit.
        if (!entry.is_string() || characters(entry.get<std::string>()) > maxCharacters) throw HttpError(400, message);
        auto text = trimmed(entry.get<std::string>());
        if (!text.empty() && std::find(out.begin(), out.end(), text) == out.end()) out.push_back(std::move(text));
    }
    return Json(out);
}

// Accepts whole paise from 0 to kMaxCustomerPaise, both included. Null is refused like any other
// non-number, so a caller whose field may be empty must handle null first, as creditLimitPaise
// does.
std::int64_t checkedPaise(const Json& value, const char* message)
{
    if (!value.is_number()) throw HttpError(400, message);
    const auto paise = wholeNumberIn(value, 0, kMaxCustomerPaise);
    if (!paise) throw HttpError(400, message);
    return *paise;
}

// Returns the object unchanged once it passes. customerWithFields puts it in place of the stored
// one, so a custom field the client leaves out of the object is gone.
Json checkedCustomFields(const Json& value)
{
    const auto message = "Keep custom fields to " + std::to_string(kMaxListEntries) + ", their names to " +
                         std::to_string(kMaxShortText) + " and their values to " + std::to_string(kMaxLongText) +
                         " characters.";
    if (value.is_null()) return Json::object();
    if (!value.is_object()) throw HttpError(400, "Custom fields must be a JSON object.");
    if (value.size() > kMaxListEntries) throw HttpError(400, message);
    // What a field may hold, alone or as a list entry. Objects and lists fail here, so a list
    // inside a list is refused and values go one level deep at most.
    const auto scalar = [&](const Json& v) {
        if (v.is_string()) return characters(v.get<std::string>()) <= kMaxLongText;
        return v.is_null() || v.is_boolean() || v.is_number();
    };
    for (const auto& [field, v] : value.items()) {
        if (characters(field) > kMaxShortText || trimmed(field).empty()) throw HttpError(400, message);
        if (v.is_array()) {
            if (v.size() > kMaxListEntries || !std::all_of(v.begin(), v.end(), scalar)) throw HttpError(400, message);
        } else if (!scalar(v)) {
            throw HttpError(400, message);
        }
    }
    return value;
}

// First the form is checked, then the range, so that a real day outside the business range gets a
// message naming the allowed dates.
Json checkedFollowUp(const Json& value)
{
    if (value.is_null()) return nullptr;
    if (!value.is_string() || !isCalendarDay(value.get<std::string>()))
        throw HttpError(400, "Enter the next follow-up date as YYYY-MM-DD.");
    if (!isBusinessDate(value.get<std::string>()))
        throw HttpError(400, std::string("Enter a follow-up date from ") + kFirstBusinessDay + " to " +
                                 kLastBusinessDay + ".");
    return value;
}

// The role comes first: anyone but the owner gets the 403 whatever the value, even an empty list.
// One unknown id refuses the whole list.
Json checkedSharing(const Json& value, const CustomerWriter& writer)
{
    if (writer.user.role != "owner") throw HttpError(403, kOwnerShares);
    auto ids = checkedIdList(value, "sharedWithUserIds", kMaxShortText);
    for (const auto& id : ids)
        if (!writer.staff.count(id.get<std::string>()))
            throw HttpError(400, "Share customers only with teammates of this workspace.");
    return ids;
}

// With no stored record the list of old ids is empty, so a new customer can take existing
// categories only.
Json checkedCategories(const Json& value, const CustomerWriter& writer, const Json* stored)
{
    auto ids = checkedIdList(value, "categoryIds", kMaxShortText);
    const auto before = stored && stored->contains("categoryIds") ? (*stored)["categoryIds"] : Json::array();
    for (const auto& id : ids)
        // A category deleted since the customer was saved may come back as it was.
        if (!writer.categories.count(id.get<std::string>()) && std::find(before.begin(), before.end(), id) == before.end())
            throw HttpError(400, "A chosen “Deals in” category no longer exists. Choose the categories again.");
    return ids;
}

Json customerWithFields(const Json& body, const Json* stored, const CustomerWriter& writer)
{
    // A copy, so fields that no check here knows about survive the edit too.
    Json customer = stored ? *stored : blankCustomer();
    const auto present = [&](const char* key) { return body.contains(key); };

    // A new customer needs a name even if the body has no such key: the missing value reads as
    // null, then as an empty text, and is refused. An edit may leave it out but not blank it.
    if (present("company") || !stored) {
        const auto company = checkedText(body.value("company", Json()), "business name", kMaxShortText);
        if (company.empty()) throw HttpError(400, "Enter the business name.");
        customer["company"] = company;
    }
    // Without the right the sent contact is ignored rather than refused, so the rest of the edit
    // still goes through.
    if (present("contact") && writer.contactPerson)
        customer["contact"] = checkedText(body["contact"], "contact person", kMaxShortText);
    // The ending "hone" matches both "phone" and "secondaryPhone", whose P differs in case, and
    // gives those two the shorter phone limit.
    for (const auto* key : kShortFields)
        if (present(key))
            customer[key] = checkedText(body[key], key, std::string(key).ends_with("hone") ? kMaxPhone : kMaxShortText);
    // These checks read the texts the loop above has already cleaned, so they must come after it.
    if (present("phone")) checkPhone(textIn(&customer, "phone"), textIn(stored, "phone"), "phone number");
    if (present("secondaryPhone"))
        checkPhone(textIn(&customer, "secondaryPhone"), textIn(stored, "secondaryPhone"), "second phone number");
    if (present("gstin"))
        customer["gstin"] = checkedGstin(textIn(&customer, "gstin"), textIn(stored, "gstin"));
    // A postal code abroad has a form of its own.
    if (const auto pincode = textIn(&customer, "pincode");
        present("pincode") && !pincode.empty() && pincode != textIn(stored, "pincode") &&
        inIndia(textIn(&customer, "country"))) {
        // The country is the one just laid in, so a body that sends a foreign country with its
        // postal code skips this rule.
        const auto valid = pincodeOf(pincode);
        if (!valid) throw HttpError(400, kPincodeRule);
        customer["pincode"] = *valid;
    }
    for (const auto* key : kLongFields)
        if (present(key)) customer[key] = checkedText(body[key], key, kMaxLongText);
    if (present("email")) {
        const auto email = checkedText(body["email"], "email", kMaxShortText);
        if (!email.empty() && !isEmailAddress(email)) throw HttpError(400, "Enter a valid email address, or leave it empty.");
        customer["email"] = email;
    }
    // A change to either main phone also rebuilds the list, even if the list was not sent. If an
    // extra number becomes the main phone, it leaves the extras.
    if (present("additionalPhones") || present("phone") || present("secondaryPhone"))
        customer["additionalPhones"] =
            phoneList(present("additionalPhones") ? body["additionalPhones"] : customer["additionalPhones"],
                      customer.value("phone", ""), customer.value("secondaryPhone", ""),
                      stored ? stored->value("additionalPhones", Json::array()) : Json::array());
    if (present("valuePaise"))
        customer["valuePaise"] = checkedPaise(body["valuePaise"], "Enter a non-negative opportunity value.");
    if (present("creditLimitPaise"))
        customer["creditLimitPaise"] =
            body["creditLimitPaise"].is_null()
                ? Json()
                : Json(checkedPaise(body["creditLimitPaise"], "Enter a non-negative credit limit."));
    if (present("creditDays")) {
        const auto& days = body["creditDays"];
        // Null clears the field, 0 is a real value, and 3651 yields no value and is refused below.
        const auto value = days.is_null() ? std::optional<std::int64_t>() : wholeNumberIn(days, 0, kMaxCreditDays);
        if (!days.is_null() && (!days.is_number() || !value))
            throw HttpError(400, lowToHigh("Enter the credit days as a whole number from", 0, kMaxCreditDays, "."));
        customer["creditDays"] = value ? Json(*value) : Json();
    }
    if (present("stage")) {
        const auto stage = checkedText(body["stage"], "stage", kMaxShortText);
        if (!oneOf(stage, kSalesStages)) throw HttpError(400, "Choose a sales stage from the list.");
        customer["stage"] = stage;
    }
    if (present("source")) {
        const auto source = checkedText(body["source"], "source", kMaxShortText);
        // A source the list no longer offers may stay as it was stored.
        if (!oneOf(source, kCustomerSources) && source != textIn(stored, "source"))
            throw HttpError(400, "Choose a customer source from the list.");
        customer["source"] = source;
    }
    if (present("language")) {
        const auto language = checkedText(body["language"], "language", kMaxShortText);
        if (!oneOf(language, kCustomerLanguages)) throw HttpError(400, "Choose English, Hindi or Hinglish.");
        customer["language"] = language;
    }
    if (present("businessType")) {
        const auto type = checkedText(body["businessType"], "business type", kMaxShortText);
        if (!oneOf(type, kBusinessTypes)) throw HttpError(400, "Choose a business type from the list.");
        customer["businessType"] = type;
    }
    if (present("followUp")) {
        // Sent back as stored: kept, even from before dates were bounded.
        const bool unchanged = body["followUp"].is_string() && !textIn(stored, "followUp").empty() &&
                               body["followUp"].get<std::string>() == textIn(stored, "followUp");
        const auto date = unchanged ? body["followUp"] : checkedFollowUp(body["followUp"]);
        // No date is stored as an empty text, as in a blank customer, never as null.
        customer["followUp"] = date.is_null() ? Json("") : date;
    }
    if (present("categoryIds")) customer["categoryIds"] = checkedCategories(body["categoryIds"], writer, stored);
    if (present("preferredBrands"))
        customer["preferredBrands"] = checkedIdList(body["preferredBrands"], "preferredBrands", kMaxShortText);
    if (present("sharedWithUserIds")) customer["sharedWithUserIds"] = checkedSharing(body["sharedWithUserIds"], writer);
    if (present("customFields")) customer["customFields"] = checkedCustomFields(body["customFields"]);

    // A lost reason belongs to a lost customer only, and a lost customer has one.
    if (customer.value("stage", "") == "Lost") {
        // Runs last because the stage and the reason may each come from the body or from the
        // stored record. Moving a customer to "Lost" without a reason is refused; moving one from
        // "Lost" to "Won" empties its old reason.
        if (trimmed(customer.value("lostReason", "")).empty()) throw HttpError(400, kLostNeedsReason);
    } else {
        customer["lostReason"] = "";
    }
    return customer;
}
