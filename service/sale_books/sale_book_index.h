#pragma once

#include "storage/record_memory.h"
#include "storage/sqlite_db.h"

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// What the list reads of one stored voucher, worked out once per stored record and shared by
// every index that still holds it.
struct SaleBookEntry
{
    DocumentRef document;
    std::string id, number, voucherDate, createdAt, book, mode, sync, leadId, createdById;
    std::string haystack; // lower case: number, party, reference and book
};
using SaleBookEntryRef = std::shared_ptr<const SaleBookEntry>;

// The vouchers of one workspace as the sale book routes read them: newest first, their numbers,
// the books they use and how many wait for Tally. The index of a list changed by a write is
// made from the one before, working out only the records the write changed.
struct SaleBookIndex
{
    CollectionRef vouchers;
    std::vector<SaleBookEntryRef> newestFirst;
    std::multimap<std::string, std::string, std::less<>> numbers; // number → voucher id
    std::map<std::string, std::size_t, std::less<>> books;          // book → vouchers
    std::size_t pendingSync = 0;                                   // staged or queued
    long long highestTail = 0;                                     // of the numbers "SB-<digits>"

    [[nodiscard]] bool numberUsed(std::string_view number, std::string_view exceptId) const;
    [[nodiscard]] std::string nextNumber() const;
};
using SaleBookIndexRef = std::shared_ptr<const SaleBookIndex>;

[[nodiscard]] SaleBookIndexRef saleBookIndex(std::string_view workspaceId, const CollectionRef& vouchers);
// Inside a write, its changes included.
[[nodiscard]] SaleBookIndexRef saleBookIndexOf(SqliteDb& db, std::string_view workspaceId);
