#pragma once

#include "access/accounts.h"
#include "common/json.h"

#include <set>
#include <string>

// The values a customer's fields take, and the checks on what a client sends for them.

inline constexpr const char* kSalesStages[] = {"New enquiry", "Qualified", "Quotation sent",
                                               "Negotiation", "Won",       "Lost"};
inline constexpr const char* kCustomerSources[] = {"WhatsApp", "Referral", "Exhibition", "Website",
                                                   "Phone",    "Tally",    "Other"};
inline constexpr const char* kCustomerLanguages[] = {"English", "Hindi", "Hinglish"};
inline constexpr const char* kBusinessTypes[] = {"unspecified", "retailer", "wholesaler", "both"};

inline constexpr auto kLostNeedsReason = "Enter a lost reason when stage is Lost.";
inline constexpr auto kOwnerShares = "Only the workspace owner shares customers with staff.";
// An opportunity or a credit limit: up to ₹1,000 crore.
inline constexpr std::int64_t kMaxCustomerPaise = 1'000'000'000'000;
inline constexpr std::size_t kMaxListEntries = 100;

template <std::size_t N>
[[nodiscard]] bool oneOf(const std::string& value, const char* const (&list)[N])
{
    for (const auto* entry : list)
        if (value == entry) return true;
    return false;
}

// What the writer may set: the owner shares; without crm.contact_person the contact stays as stored.
struct CustomerWriter
{
    const UserRow& user;
    bool contactPerson = false;
    std::set<std::string> categories; // the "Deals in" ids that exist
    std::set<std::string> staff;      // teammates a customer may be shared with
};

// `stored` with the fields of an editor's `body` laid over it, each checked (400 with what to
// fix); a new customer when `stored` is null. Keys the body leaves out keep their value.
[[nodiscard]] Json customerWithFields(const Json& body, const Json* stored, const CustomerWriter& writer);

// Checks shared with the bulk edit and the conversation log. A text is its visible part
// (field_rules.h); one allowed more than kMaxShortText characters keeps its line breaks.
[[nodiscard]] std::string checkedText(const Json& value, const char* key, std::size_t maxCharacters);
[[nodiscard]] Json checkedIdList(const Json& value, const char* key, std::size_t maxCharacters);
[[nodiscard]] std::int64_t checkedPaise(const Json& value, const char* message);
[[nodiscard]] Json checkedCustomFields(const Json& value);
// The follow-up date, a business date (field_rules.h), or null for none.
[[nodiscard]] Json checkedFollowUp(const Json& value);
// Staff ids the writer may share with; 403 for anyone but the owner.
[[nodiscard]] Json checkedSharing(const Json& value, const CustomerWriter& writer);
[[nodiscard]] Json checkedCategories(const Json& value, const CustomerWriter& writer, const Json* stored);
