/*
 * Gives contacts from different sources one way to be compared, identified and checked for change,
 * and makes up the simulated address book. A contact's phones and other values are reduced by
 * importableValues(), whose digest is the fingerprint; contactIdFor() makes the id from a separate
 * seed. simulatedAddressBook() builds its contacts from fixed tables and a fixed number sequence,
 * sorts them, then gives them ids and fingerprints. keepUnchangedStamps() relies on both: it pairs
 * new and earlier contacts by id and compares their fingerprints.
 */
#include "contacts/contact_book.h"

#include "access/sha256.h"
#include "common/field_rules.h"
#include "common/text_util.h"

#include <algorithm>
#include <cstdio>
#include <unordered_map>

namespace {

std::string digitsOf(std::string_view text)
{
    std::string digits;
    for (const char c : text)
        if (c >= '0' && c <= '9') digits.push_back(c);
    return digits;
}

// The text at place `at` of the list under `key`. A missing key, a value that is no list, a list
// too short and an entry that is no text all give empty, so callers need no checks of their own.
std::string firstText(const Json& contact, const char* key, std::size_t at = 0)
{
    const auto it = contact.find(key);
    if (it == contact.end() || !it->is_array() || it->size() <= at || !(*it)[at].is_string()) return {};
    return (*it)[at].get<std::string>();
}

// The demo's named parties, as their owners keep them in their phones: one with a second
// number, one with another e-mail address and one in another city than the customer list says.
struct Known
{
    // `phone` and `label` have to be filled in; an empty `email` means the contact gets an empty
    // list of addresses.
    const char* name;
    const char* company;
    const char* phone;
    const char* email;
    const char* city;
    const char* label;
};
constexpr Known kKnown[] = {
    {"Gurpreet Singh", "Punjab Hosiery Mart", "+91 98150 23456", "gurpreet@punjabhosiery.example", "Ludhiana", "Buyers"},
    {"Vikram Singh Rathore", "Jaipur Rang Mahal", "098290 11122", "vikram.rathore@rangmahal.example", "Jaipur", "Buyers"},
    {"Kiran Patel", "Shreeji Textiles Pvt Ltd", "98250 98765", "", "Surat", "Retailers"},
    {"Anita Sharma", "Gulmohar Fashions", "+919824011223", "anita@gulmohar.example", "Ahmedabad", "Retailers"},
    {"Harpreet Kaur", "Amritsar Cloth House", "98146 67788", "", "Amritsar", "Buyers"},
    {"Lakshmi Narayanan", "Kamakshi Silks", "9840123987", "lakshmi@kamakshisilks.example", "Kanchipuram", "Buyers"},
    {"Meera Joshi", "Rangoli Boutique", "9822778899", "", "Nagpur", "Retailers"},
    {"Neha Kapoor", "Little Stars Kids Wear", "98112 23344", "neha@littlestars.example", "Delhi", "Retailers"},
};

struct Place
{
    const char* city;
    // Each place needs all six: the size used for drawing is that of the array, so a shorter list
    // would leave null pointers that can be drawn and appended to a string.
    const char* trades[6];
};
constexpr Place kPlaces[] = {
    {"Surat", {"Saree Emporium", "Synthetics", "Silk Mills", "Textile Traders", "Fabrics", "Dyeing House"}},
    {"Ludhiana", {"Hosiery", "Woollens", "Knit Fab", "Garments", "Winter Wear", "Yarn Agency"}},
    {"Tiruppur", {"Knitwear", "Exports", "Cotton Mills", "Apparels", "Innerwear", "Processors"}},
    {"Jaipur", {"Prints", "Block Prints", "Handloom", "Rajputana Textiles", "Bandhej House", "Lehenga Centre"}},
};
constexpr const char* kFirstWords[] = {"Shree", "Maa Ambe", "Balaji", "Ganesh", "Laxmi", "Krishna", "Om",
                                       "New India", "Royal", "Sagar", "Mahavir", "Sai"};
constexpr const char* kFirstNames[] = {"Rajesh", "Sunita", "Amit", "Pooja", "Manoj", "Kavita", "Sanjay", "Rekha",
                                       "Deepak", "Priya", "Harish", "Anjali", "Rakesh", "Seema", "Vivek", "Nisha",
                                       "Arjun", "Geeta", "Mohit", "Shalini", "Karthik", "Divya", "Balwinder", "Simran"};
constexpr const char* kSurnames[] = {"Agarwal", "Gupta", "Mehta", "Shah", "Bansal", "Goyal", "Jain", "Arora",
                                     "Malhotra", "Sethi", "Murugan", "Subramaniam", "Saini", "Choudhary", "Desai",
                                     "Khandelwal"};
// Saved in Hindi, as many phones hold them.
constexpr const char* kHindiNames[] = {"राजेश अग्रवाल", "सुनीता गुप्ता", "मनोज बंसल", "कविता जैन", "संजय खंडेलवाल",
                                       "रेखा मेहता", "दीपक गोयल", "प्रिया शर्मा"};
constexpr const char* kFamily[] = {"Papa", "Mummy", "Bhaiya", "Didi", "Chacha ji", "Mama ji", "Bua ji", "Nani"};

// The same sequence on every start.
struct Sequence
{
    std::uint32_t state;
    std::uint32_t next()
    {
        // Unsigned arithmetic wraps at 2^32, which is the modulus this generator counts on.
        state = state * 1664525u + 1013904223u;
        // The low bits of such a generator repeat after short periods, and the callers take
        // remainders, so the lowest eight are dropped.
        return state >> 8;
    }
    template <std::size_t N>
    const char* pick(const char* const (&list)[N])
    {
        return list[next() % N];
    }
    bool chance(std::uint32_t percent) { return next() % 100 < percent; }
};

// Spreads `n` over a number of two groups of five digits, the second digit from 3 to 7. For n =
// 3737: 3 + 2 is 5, 3737 / 7 is 533 and 3737 * 7919 ends in 93303, so the text is "95533 93303".
// The same `n` gives the same number.
std::string mobile(std::uint32_t n)
{
    char text[24];
    std::snprintf(text, sizeof text, "9%u%03u %05u", 3 + n % 5, (n / 7) % 1000, (n * 7919) % 100000);
    return text;
}

// Keeps only ASCII letters and digits, in lower case, so the result can stand in an e-mail
// address: "Block Prints" becomes "blockprints".
std::string slug(std::string text)
{
    std::string out;
    for (const char c : lowered(std::move(text)))
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) out.push_back(c);
    return out;
}

} // namespace

bool isContactField(std::string_view key)
{
    return std::any_of(std::begin(kContactFields), std::end(kContactFields), [&](const char* f) { return key == f; });
}

std::string phoneKey(std::string_view text)
{
    // From here on the text has passed the phone rule, so an empty key tells callers that the
    // number was refused.
    if (!isPhoneNumber(text)) return {};
    const auto written = trimmed(std::string(text));
    auto digits = digitsOf(text);
    const bool plus = written.starts_with('+');
    const bool international = plus || written.starts_with("00");
    // Drops the "00" dialling prefix, so "0091…" and "+91…" go on with the same digits.
    if (international && !plus) digits.erase(0, 2);
    if (international) return digits.starts_with("91") ? digits.substr(2) : "+" + digits;
    // Without a prefix, "91" counts as the country code only when 12 digits are there:
    // "919815023456" becomes "9815023456", while the ten digits "9123456789" stay whole.
    if (digits.size() == 12 && digits.starts_with("91")) return digits.substr(2);
    // A leading 0 before ten digits is the trunk prefix: "098290 11122" becomes "9829011122".
    if (digits.size() == 11 && digits[0] == '0') return digits.substr(1);
    return digits;
}

std::vector<std::string> validPhones(const Json& contact)
{
    std::vector<std::string> out;
    const auto it = contact.find("phones");
    if (it == contact.end() || !it->is_array()) return out;
    for (const auto& phone : *it)
        if (phone.is_string() && !phoneKey(phone.get<std::string>()).empty()) out.push_back(phone.get<std::string>());
    return out;
}

Json importableValues(const Json& contact)
{
    // Only numbers that pass the rule take a place, so when the first is refused the second moves
    // up to "phone". Title, labels, further e-mail addresses and a third number are left out and
    // so never change the fingerprint.
    const auto phones = validPhones(contact);
    return Json{{"contact", contact.value("name", std::string())},
                {"company", contact.value("company", std::string())},
                {"phone", phones.empty() ? std::string() : phones[0]},
                {"secondaryPhone", phones.size() < 2 ? std::string() : phones[1]},
                {"email", firstText(contact, "emails")},
                {"city", contact.value("city", std::string())}};
}

std::string fingerprintOf(const Json& contact)
{
    // The first 24 hex digits of the hash. Fingerprints are stored, so a change to the keys or
    // values hashed here makes kept contacts look changed the next time they are compared.
    return toHex(sha256(importableValues(contact).dump())).substr(0, 24);
}

std::string storedFingerprint(const Json& contact)
{
    const auto it = contact.find("fingerprint");
    return it != contact.end() && it->is_string() ? it->get<std::string>() : fingerprintOf(contact);
}

std::string contactIdFor(std::string_view prefix, const Json& contact, std::unordered_set<std::string>& taken)
{
    // The company is part of the seed too. Letter case does not matter, but the first phone counts
    // as written, so the same number spaced differently gives another id. The line breaks keep
    // neighbouring values from running together.
    const auto seed = lowered(contact.value("name", std::string())) + "\n" +
                      lowered(contact.value("company", std::string())) + "\n" + firstText(contact, "phones") + "\n" +
                      lowered(firstText(contact, "emails"));
    const auto base = std::string(prefix) + toHex(sha256(seed)).substr(0, 12);
    auto id = base;
    // Repeats get "-2", "-3" and so on in the order of the calls, so ids stay the same only if
    // contacts come in the same order with a fresh `taken`.
    for (int n = 2; taken.count(id); ++n) id = base + "-" + std::to_string(n);
    taken.insert(id);
    return id;
}

std::vector<Json> simulatedAddressBook(const std::string& email, const std::string& stamp)
{
    // A fixed start value, and the draws below depend on their order: one draw added or taken out
    // changes the contacts made after it.
    Sequence random{0x5eed};
    std::vector<Json> book;
    const auto add = [&](std::string name, std::string company, std::string title, Json phones, Json emails,
                         std::string city, Json labels) {
        book.push_back(Json{{"name", std::move(name)},
                            {"company", std::move(company)},
                            {"title", std::move(title)},
                            {"phones", std::move(phones)},
                            {"emails", std::move(emails)},
                            {"city", std::move(city)},
                            {"labels", std::move(labels)},
                            {"updatedAt", stamp}});
    };
    for (const auto& known : kKnown) {
        Json phones = Json::array({known.phone});
        // This party is the one with a second number, a landline that the table has no column for.
        if (std::string(known.company) == "Punjab Hosiery Mart") phones.push_back("0161 245 6789");
        add(known.name, known.company, "Owner", phones,
            *known.email ? Json::array({known.email}) : Json::array(), known.city, Json::array({known.label}));
    }
    std::uint32_t serial = 100;
    for (int n = 0; n < 220; ++n) {
        // Goes round the four places in turn, so each gets 55 of the 220 contacts.
        const auto& place = kPlaces[std::size_t(n) % std::size(kPlaces)];
        const bool hindi = random.chance(12);
        const std::string name = hindi ? random.pick(kHindiNames)
                                       : std::string(random.pick(kFirstNames)) + " " + random.pick(kSurnames);
        const std::string company =
            std::string(random.pick(kFirstWords)) + " " + place.trades[random.next() % std::size(place.trades)];
        const auto roll = random.next() % 100;
        // Of 100 rolls, 0 to 44 are buyers, 45 to 74 retailers and 75 to 99 agents.
        const char* label = roll < 45 ? "Buyers" : roll < 75 ? "Retailers" : "Agents";
        Json phones = Json::array();
        // Some were saved from a visiting card without a number.
        if (!random.chance(8)) phones.push_back(mobile(++serial * 37));
        if (random.chance(15)) phones.push_back(mobile(++serial * 41));
        Json emails = Json::array();
        if (random.chance(40)) emails.push_back("orders." + slug(company).substr(0, 14) + "@example.in");
        add(name, company, label == std::string("Agents") ? "Agent" : "Proprietor", phones, emails, place.city,
            Json::array({label}));
    }
    for (const auto* relative : kFamily)
        add(relative, "", "", Json::array({mobile(++serial * 53)}), Json::array(), "Surat", Json::array({"Family"}));
    // The account holder's own card.
    add("Kesar Bagh Office", "", "", Json::array({mobile(++serial * 59)}), Json::array({email}), "Surat",
        Json::array());
    // Names are compared in lower case and by bytes, so the Hindi ones come after those in Latin
    // letters. A stable sort keeps contacts of equal name in the order they were added.
    std::stable_sort(book.begin(), book.end(), [](const Json& a, const Json& b) {
        return lowered(a["name"].get<std::string>()) < lowered(b["name"].get<std::string>());
    });
    // Ids come after the sort because the suffix of a repeated id follows the order of the list.
    std::unordered_set<std::string> taken;
    for (auto& contact : book) {
        contact["id"] = contactIdFor("g-", contact, taken);
        contact["fingerprint"] = fingerprintOf(contact);
    }
    return book;
}

void keepUnchangedStamps(std::vector<Json>& contacts, const Json& before)
{
    if (!before.is_array()) return;
    std::unordered_map<std::string, const Json*> earlier;
    // The map points into `before`, which outlives it. When an id occurs twice, emplace keeps the
    // first contact.
    for (const auto& contact : before) earlier.emplace(contact.value("id", std::string()), &contact);
    for (auto& contact : contacts) {
        const auto it = earlier.find(contact["id"].get<std::string>());
        // The fingerprint decides, so a contact whose title or labels alone differ keeps its
        // earlier stamp. New contacts and changed ones keep the stamp they came with.
        if (it != earlier.end() && storedFingerprint(*it->second) == storedFingerprint(contact))
            contact["updatedAt"] = it->second->value("updatedAt", contact["updatedAt"].get<std::string>());
    }
}
