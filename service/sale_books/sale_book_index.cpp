/*
 * Turns a workspace's stored sale book vouchers into a sorted, searchable index and holds the
 * latest one per workspace in memory. saleBookIndexOf fetches the current documents and hands them
 * to saleBookIndex, which returns the held index when the collection is the same one and otherwise
 * builds a new one that reuses the entries of unchanged documents. The held indexes are shared
 * between threads behind a mutex, and an index is not changed once it is put there.
 */
#include "sale_books/sale_book_index.h"

#include "common/text_util.h"
#include "sale_books/sale_book_forms.h"
#include "storage/documents.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <optional>
#include <unordered_map>

namespace {

std::string textOf(const Json& record, const char* key)
{
    if (!record.is_object()) return {};
    const auto it = record.find(key);
    return it != record.end() && it->is_string() ? it->get<std::string>() : std::string();
}

SaleBookEntryRef entryOf(const DocumentRef& document)
{
    auto entry = std::make_shared<SaleBookEntry>();
    const auto& voucher = document->body;
    entry->document = document;
    entry->id = document->id;
    entry->number = textOf(voucher, "number");
    entry->voucherDate = textOf(voucher, "voucherDate");
    entry->createdAt = textOf(voucher, "createdAt");
    entry->book = textOf(voucher, "tallyVoucherType");
    entry->mode = textOf(voucher, "mode") == kModeFromOrder ? kModeFromOrder : kModeDirect;
    // A body that is not an object still gets an entry, with empty texts and the state "local".
    entry->sync = voucher.is_object() ? syncStatusOf(voucher) : "local";
    entry->leadId = textOf(voucher, "leadId");
    entry->createdById = textOf(voucher, "createdById");
    entry->haystack = lowered(entry->number + "\n" + textOf(voucher, "company") + "\n" + textOf(voucher, "reference") +
                              "\n" + entry->book);
    return entry;
}

// Date and creation stamp are compared as text and the id comes last, so vouchers of the same
// moment keep one fixed order between rebuilds.
bool newer(const SaleBookEntry& a, const SaleBookEntry& b)
{
    if (a.voucherDate != b.voucherDate) return a.voucherDate > b.voucherDate;
    if (a.createdAt != b.createdAt) return a.createdAt > b.createdAt;
    return a.id > b.id;
}

std::string lead() { return std::string(kSaleBookPrefix) + "-"; }

// The counter of a number "SB-0042"; none for any other number.
std::optional<long long> tailOf(const std::string& number)
{
    const auto prefix = lead();
    if (!number.starts_with(prefix)) return std::nullopt;
    const auto digits = number.substr(prefix.size());
    // At most nine digits keeps stoll in range: "SB-0042" gives 42, while "SB-42a" and "SB-" give
    // none.
    if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    return std::stoll(digits);
}

} // namespace

bool SaleBookIndex::numberUsed(std::string_view number, std::string_view exceptId) const
{
    const auto [first, last] = numbers.equal_range(number);
    // Leaving out exceptId lets a voucher keep its own number without clashing with itself.
    return std::any_of(first, last, [&](const auto& held) { return held.second != exceptId; });
}

std::string SaleBookIndex::nextNumber() const
{
    char text[32];
    // Four digits are a minimum width: after 41 comes SB-0042, after 9999 comes SB-10000. Gaps
    // below the highest counter are not filled.
    std::snprintf(text, sizeof text, "%04lld", highestTail + 1);
    return lead() + text;
}

SaleBookIndexRef saleBookIndex(std::string_view workspaceId, const CollectionRef& vouchers)
{
    static std::mutex mutex;
    static std::map<std::string, SaleBookIndexRef, std::less<>> latest;
    SaleBookIndexRef before;
    {
        std::lock_guard lock(mutex);
        if (const auto it = latest.find(workspaceId); it != latest.end()) {
            if (it->second->vouchers == vouchers) return it->second;
            before = it->second;
        }
    }
    auto index = std::make_shared<SaleBookIndex>();
    index->vouchers = vouchers;
    // Raw addresses work as keys because before keeps its entries, and so their documents, alive
    // through the build: no new document can take an old one's address.
    std::unordered_map<const Document*, SaleBookEntryRef> known;
    if (before) {
        known.reserve(before->newestFirst.size());
        for (const auto& entry : before->newestFirst) known.emplace(entry->document.get(), entry);
    }
    if (vouchers) {
        index->newestFirst.reserve(vouchers->size());
        for (const auto& document : *vouchers) {
            const auto it = known.find(document.get());
            index->newestFirst.push_back(it != known.end() ? it->second : entryOf(document));
        }
    }
    std::sort(index->newestFirst.begin(), index->newestFirst.end(),
              [](const SaleBookEntryRef& a, const SaleBookEntryRef& b) { return newer(*a, *b); });
    for (const auto& entry : index->newestFirst) {
        index->numbers.emplace(entry->number, entry->id);
        if (!entry->book.empty()) ++index->books[entry->book];
        if (entry->sync == "staged" || entry->sync == "queued") ++index->pendingSync;
        if (const auto tail = tailOf(entry->number)) index->highestTail = std::max(index->highestTail, *tail);
    }
    // The build ran without the lock, so two threads may each make an index; the later one stored
    // stays in the map.
    std::lock_guard lock(mutex);
    latest[std::string(workspaceId)] = index;
    return index;
}

SaleBookIndexRef saleBookIndexOf(SqliteDb& db, std::string_view workspaceId)
{
    return saleBookIndex(workspaceId, documentsOf(db, workspaceId, kSaleBookKind));
}
