#pragma once

#include "common/json.h"

#include <string>
#include <vector>

// The order customers are listed in, the same as the desktop's own list: texts compare
// naturally ("Item 2" before "Item 10"), ignoring case and surrounding blanks, by UTF-16
// code units, with empty keys last in every direction.

// A text split for natural comparison: trimmed, lower-cased, cut into runs of ASCII digits
// and runs of anything else.
struct NaturalText
{
    struct Run
    {
        bool digits = false;
        std::u16string text;     // as written
        std::u16string stripped; // digits without leading zeros
    };
    std::vector<Run> runs;

    [[nodiscard]] bool empty() const { return runs.empty(); }
};

[[nodiscard]] NaturalText naturalText(const std::string& utf8);
// Negative, zero or positive as a sorts before, with or after b.
[[nodiscard]] int naturalCompare(const NaturalText& a, const NaturalText& b);

// Unicode lower case of the letters that have one (Latin, Greek, Cyrillic, full width);
// other characters unchanged. For matching a search as the desktop does.
[[nodiscard]] std::string lowerCased(const std::string& utf8);

// The customer sort keys, in the order the desktop offers them.
inline constexpr const char* kCustomerSorts[] = {"name_asc",  "name_desc",  "contact_asc", "city_asc",
                                                  "value_desc", "value_asc", "followup_asc"};
[[nodiscard]] int customerSortIndex(const std::string& key); // -1 when unknown

// What the comparison reads of one customer, worked out once.
struct CustomerSortFields
{
    NaturalText name; // display name: the company, else the contact
    NaturalText contact;
    NaturalText city;
    NaturalText followUp;
    double value = 0;
    std::string id;
};
[[nodiscard]] CustomerSortFields customerSortFields(const Json& customer);
// True when a goes before b under the sort key of `sortIndex`.
[[nodiscard]] bool customerBefore(const CustomerSortFields& a, const CustomerSortFields& b, int sortIndex);
