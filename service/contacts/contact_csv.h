#pragma once

#include "common/json.h"

#include <string>
#include <string_view>
#include <vector>

// An address book's CSV export read by its header names (First Name, Last Name, Organization
// Name, E-mail 1 - Value, Phone 1 - Value, Address 1 - City, Labels, and the older Name, Given
// Name, Family Name, Group Membership, Organization 1 - Name), RFC 4180 quoting through libcsv,
// a UTF-8 byte-order mark and CRLF line ends taken. Contacts as contact_book.h stores them, ids
// "csv-…", each stamped `stamp`. A file that will not do is a 400 with what is wrong.
inline constexpr std::size_t kMostCsvRows = 20000;
[[nodiscard]] std::vector<Json> contactsFromCsv(std::string_view bytes, const std::string& stamp);
