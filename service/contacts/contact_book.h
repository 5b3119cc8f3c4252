#pragma once

#include "common/json.h"

#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

// A contact of a source, as stored: {id, name, company, title, phones [], emails [], city,
// labels [], updatedAt}. Ids carry their source ("g-…", "csv-…"), so one batch names contacts of
// one source without saying which.

// Where the import keeps its records: its state ("connection", "consent", "job", "preferences",
// "links": contact id to customer id) and its sources ("google", "csv", each {contacts, …}).
inline constexpr auto kContactStateKind = "contact_import";
inline constexpr auto kContactSourceKind = "contact_source";

// The customer fields an import may write, in the client's order.
inline constexpr const char* kContactFields[] = {"contact", "company", "phone", "secondaryPhone", "email", "city"};
[[nodiscard]] bool isContactField(std::string_view key);

// The number as the customer list compares it: an Indian number as its 10 digits, another
// country's as "+" and its digits; empty for what the phone rule (field_rules.h) refuses.
[[nodiscard]] std::string phoneKey(std::string_view text);
// The phones of `contact` that the phone rule takes, as written.
[[nodiscard]] std::vector<std::string> validPhones(const Json& contact);

// The values the contact would give each of kContactFields, empty where it has none.
[[nodiscard]] Json importableValues(const Json& contact);
// A digest of those values: it changes whenever what an import would write changes.
[[nodiscard]] std::string fingerprintOf(const Json& contact);
// The digest kept with a stored contact (worked out when it was stored), else worked out now.
[[nodiscard]] std::string storedFingerprint(const Json& contact);

// A contact id that stays the same while the person's name, first number and address do, so a
// file read again names the same people the same way; `taken` makes repeats unique.
[[nodiscard]] std::string contactIdFor(std::string_view prefix, const Json& contact, std::unordered_set<std::string>& taken);

// The stand-in's address book behind the simulated account `email`: always the same few
// hundred contacts, some of them numbers the demo's customers use.
[[nodiscard]] std::vector<Json> simulatedAddressBook(const std::string& email, const std::string& stamp);

// Each contact's updatedAt: the earlier one where `before` held the same contact unchanged.
void keepUnchangedStamps(std::vector<Json>& contacts, const Json& before);
