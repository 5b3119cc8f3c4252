/*
 * Builds the preview of an import and finds which customer each contact belongs to. A
 * CustomerIndex is filled from the customers the viewer may see, keyed by id, phone key and folded
 * e-mail, and previewOf asks it for a match per contact, then has conflictingFields compare the
 * two records. The same index and comparison also serve the applying of a batch, where add and
 * link keep the index current between contacts. It stores pointers to customer records, so the
 * collection it was built from has to outlive it.
 */
#include "contacts/contact_import.h"

#include "contacts/contact_book.h"
#include "common/text_util.h"

#include <algorithm>
#include <set>

namespace {

std::string folded(const std::string& text) { return lowered(trimmed(text)); }

std::string digitsOf(const std::string& text)
{
    std::string digits;
    for (const char c : text)
        if (c >= '0' && c <= '9') digits.push_back(c);
    return digits;
}

// Reads the main, second and additional numbers. Values that are not strings, or that give an
// empty phoneKey, are dropped, so an unusable number can never match another unusable one.
std::vector<std::string> phoneKeysOf(const Json& customer)
{
    std::vector<std::string> keys;
    const auto add = [&](const Json& value) {
        if (!value.is_string()) return;
        if (auto key = phoneKey(value.get<std::string>()); !key.empty()) keys.push_back(std::move(key));
    };
    add(customer.value("phone", Json()));
    add(customer.value("secondaryPhone", Json()));
    for (const auto& extra : customer.value("additionalPhones", Json::array())) add(extra);
    return keys;
}

// Looks through every number of the customer, whichever field holds it. A phone with an empty key
// is never held, since phoneKeysOf returns no empty keys.
bool holdsNumber(const Json& customer, const std::string& phone)
{
    const auto keys = phoneKeysOf(customer);
    return std::find(keys.begin(), keys.end(), phoneKey(phone)) != keys.end();
}

std::vector<std::string> emailsOf(const Json& contact)
{
    std::vector<std::string> out;
    for (const auto& email : contact.value("emails", Json::array()))
        if (email.is_string() && !email.get<std::string>().empty()) out.push_back(folded(email.get<std::string>()));
    return out;
}

// Expects query already folded, as previewOf passes it: the contact's texts are folded here, the
// query is not. An empty query lets every contact through.
bool matchesQuery(const Json& contact, const std::string& query, const std::string& queryDigits)
{
    if (query.empty()) return true;
    const auto has = [&](const std::string& text) { return folded(text).find(query) != std::string::npos; };
    if (has(contact.value("name", std::string())) || has(contact.value("company", std::string()))) return true;
    for (const auto& email : contact.value("emails", Json::array()))
        if (email.is_string() && has(email.get<std::string>())) return true;
    for (const auto& phone : contact.value("phones", Json::array())) {
        if (!phone.is_string()) continue;
        if (has(phone.get<std::string>())) return true;
        // Digits are compared without punctuation, so "(555) 12" becomes 55512 and finds
        // "555-123". Fewer than three digits are left to the plain text search above, as they
        // would turn up in too many numbers.
        if (queryDigits.size() >= 3 && digitsOf(phone.get<std::string>()).find(queryDigits) != std::string::npos)
            return true;
    }
    return false;
}

// The label must match exactly, case included; an empty one means no filter.
bool hasLabel(const Json& contact, const std::string& label)
{
    if (label.empty()) return true;
    const auto labels = contact.value("labels", Json::array());
    return std::find(labels.begin(), labels.end(), Json(label)) != labels.end();
}

} // namespace

CustomerIndex::CustomerIndex(const Collection& customers, const CustomerViewer& viewer, const Json& links)
    : m_links(links.is_object() ? links : Json::object())
{
    for (const auto& document : customers.items())
        if (canSee(viewer, document->body)) index(document->body);
}

// The customer is copied into a deque because appending to a deque leaves its earlier elements in
// place. In a vector, growth would break the pointers m_customers already holds.
void CustomerIndex::add(const Json& customer) { index(m_saved.emplace_back(customer)); }

// The first record seen for an id sets its phone and e-mail keys. A later record with the same id
// only replaces the pointer, so lookups by those keys reach the newest version and the id is not
// listed twice under an e-mail address.
void CustomerIndex::index(const Json& customer)
{
    const auto id = customer.value("id", std::string());
    const bool known = m_customers.count(id) > 0;
    m_customers[id] = &customer;
    if (known) return;
    for (const auto& key : phoneKeysOf(customer)) {
        // A customer may hold one number in two fields; its id is still listed once under that
        // key.
        auto& ids = m_byPhone[key];
        if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
    }
    if (const auto email = folded(customer.value("email", std::string())); !email.empty()) m_byEmail[email].push_back(id);
}

// Tries the link first, then numbers, and addresses only when no number named anyone. A link whose
// customer is not in the index, for example one the viewer may not see, falls through to the other
// two. Ids gather in a set, so two numbers of one customer make one candidate, while numbers of
// two customers make two and leave customer null.
CustomerIndex::Match CustomerIndex::match(const Json& contact) const
{
    Match match;
    const auto id = contact.value("id", std::string());
    if (const auto link = m_links.find(id); link != m_links.end() && link->is_string())
        if (const auto it = m_customers.find(link->get<std::string>()); it != m_customers.end()) {
            match.customer = it->second;
            match.candidates = 1;
            match.linked = true;
            return match;
        }
    std::set<std::string> named;
    for (const auto& phone : validPhones(contact))
        if (const auto it = m_byPhone.find(phoneKey(phone)); it != m_byPhone.end()) named.insert(it->second.begin(), it->second.end());
    if (named.empty())
        for (const auto& email : emailsOf(contact))
            if (const auto it = m_byEmail.find(email); it != m_byEmail.end()) named.insert(it->second.begin(), it->second.end());
    match.candidates = named.size();
    if (named.size() == 1) match.customer = m_customers.at(*named.begin());
    return match;
}

// A field empty on either side is no conflict. The contact person's name is compared only when
// contactPerson is true.
std::vector<std::string> conflictingFields(const Json& contact, const Json& customer, bool contactPerson)
{
    std::vector<std::string> out;
    const auto values = importableValues(contact);
    for (const auto* field : kContactFields) {
        if (std::string_view(field) == "contact" && !contactPerson) continue;
        const auto theirs = values.value(field, std::string());
        const auto ours = customer.value(field, Json()).is_string() ? customer[field].get<std::string>() : std::string();
        if (trimmed(theirs).empty() || trimmed(ours).empty()) continue;
        // The ending picks out both phone and secondaryPhone. For these the contact's number may
        // sit in any of the customer's phone fields without counting as a difference; other fields
        // are compared trimmed and lowered.
        const bool phone = std::string_view(field).ends_with("hone");
        const bool same = phone ? holdsNumber(customer, theirs) : folded(theirs) == folded(ours);
        if (!same) out.push_back(field);
    }
    return out;
}

Json previewOf(const std::vector<const Json*>& contacts, const CustomerIndex& index, const PreviewFilter& filter,
               bool contactPerson)
{
    const auto query = folded(filter.query);
    const auto queryDigits = digitsOf(query);
    std::set<std::string> labels;
    Json items = Json::array();
    Json eligible = Json::array();
    std::size_t total = 0;
    const std::size_t first = std::size_t(filter.page) * kPreviewPage;
    for (const auto* contact : contacts) {
        // Labels are collected before any filter applies, so the list of choices does not shrink
        // once a label or search is set.
        for (const auto& label : contact->value("labels", Json::array()))
            if (label.is_string()) labels.insert(label.get<std::string>());
        if (!hasLabel(*contact, filter.label) || !matchesQuery(*contact, query, queryDigits)) continue;
        const auto match = index.match(*contact);
        const bool ambiguous = match.candidates > 1;
        const bool named = !contact->value("name", std::string()).empty() || !contact->value("company", std::string()).empty();
        const bool phone = !validPhones(*contact).empty();
        const auto conflicts =
            match.customer ? conflictingFields(*contact, *match.customer, contactPerson) : std::vector<std::string>();
        // Attention takes in ambiguous, nameless, phoneless and conflicting contacts, so one
        // contact can appear under this mode as well as under new or updates.
        const bool attention = ambiguous || !named || !phone || !conflicts.empty();
        if (filter.mode == "new" && (match.customer || ambiguous)) continue;
        if (filter.mode == "updates" && !match.customer) continue;
        if (filter.mode == "attention" && !attention) continue;
        const auto fingerprint = storedFingerprint(*contact);
        const auto updatedAt = contact->value("updatedAt", std::string());
        const auto id = contact->value("id", std::string());
        // Filled before the page is cut, so it names the importable contacts of every page
        // together with the stamps that the apply step checks.
        if (!ambiguous && named) eligible.push_back(Json{{"id", id}, {"updatedAt", updatedAt}, {"fingerprint", fingerprint}});
        // The total counts every contact that passed the filters, listed or not. On page 1, first
        // is 50: contacts 0 to 49 are passed over, 50 to 99 are listed, and later ones are only
        // counted.
        if (total++ < first || items.size() >= kPreviewPage) continue;
        std::string status;
        // The order decides which reason is shown when several hold: ambiguity, then a missing
        // name, then the match, and a missing phone only for a contact without a match.
        if (ambiguous) status = "Needs review: matches " + countText(std::int64_t(match.candidates), "customer");
        else if (!named) status = "Needs review: no name";
        else if (match.customer)
            status = (match.linked ? "Imported as " : "Matches ") + match.customer->value("company", std::string());
        else if (!phone) status = "Needs review: no phone";
        else status = "New customer";
        Json listed = Json::array();
        for (const auto& field : conflicts) listed.push_back(Json{{"field", field}});
        const auto values = importableValues(*contact);
        // When no importable phone came out, the contact's first number is shown as it stands, so
        // the reader can see what was in the source.
        items.push_back(Json{{"id", id},
                             {"name", contact->value("name", std::string())},
                             {"company", contact->value("company", std::string())},
                             {"phone", values["phone"].get<std::string>().empty() && !contact->value("phones", Json::array()).empty()
                                           ? contact->at("phones").at(0)
                                           : values["phone"]},
                             {"email", values["email"]},
                             {"city", values["city"]},
                             {"labels", contact->value("labels", Json::array())},
                             {"status", std::move(status)},
                             {"conflicts", std::move(listed)},
                             {"updatedAt", updatedAt},
                             {"fingerprint", fingerprint}});
    }
    return Json{{"items", std::move(items)},
                {"eligible", std::move(eligible)},
                {"total", total},
                {"page", filter.page},
                {"pageSize", kPreviewPage},
                {"labels", Json(std::vector<std::string>(labels.begin(), labels.end()))}};
}
