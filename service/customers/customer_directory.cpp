/*
 * Answers one page of the customer directory from an index kept for each workspace, so that a
 * request need not read and sort every record again. When the customers change, a new index is
 * made that takes over the unchanged entries and mends the sorts already in use. A request walks
 * one sorted order, keeps what the viewer may see and the filters accept, and builds the views for
 * its page alone. Indexes are shared between threads: entries do not change once made, while sorts
 * and facets are filled in on demand under their own guards.
 */
#include "customers/customer_directory.h"

#include "common/text_util.h"
#include "customers/customer_sort_keys.h"
#include "customers/customer_view.h"
#include "customers/customer_visibility.h"

#include <algorithm>
#include <array>
#include <map>
#include <atomic>
#include <mutex>
#include <set>
#include <unordered_map>

namespace {

std::string digitsOf(const std::string& value)
{
    std::string out;
    for (const char c : value)
        if (c >= '0' && c <= '9') out.push_back(c);
    return out;
}

// The facets, in the order they are answered.
enum Facet { stages, cities, segments, brands, sources, tallyGroups, businessTypes, addedBy, kFacetCount };
constexpr std::array<const char*, kFacetCount> kFacetKeys{"stages",      "cities",        "segments", "brands",
                                                          "sources",     "tallyGroups",   "businessTypes",
                                                          "addedBy"};
constexpr std::size_t kSortCount = std::size(kCustomerSorts);
// Past this many changed customers a sort is made again rather than mended.
constexpr std::size_t kMendLimit = 2000;

// What the filters and the sorts read of one customer, worked out once and kept for as long
// as the record is unchanged.
struct Entry
{
    DocumentRef document;
    CustomerSortFields sort;
    std::string search;          // company, contact and city, then the requirements, lower-cased
    std::string searchNoContact; // the same without the contact person
    std::string phoneDigits;     // every number it is reached on, digits only
    std::string stage;
    bool open = true;
    std::string followUp;
    std::string cityLower;
    std::string businessType;
    std::string source;
    std::string tallyGroup;
    std::vector<std::string> categoryIds;
    std::vector<std::string> brandsLower;
    std::string addedBy;
    std::vector<std::string> sharedWith;
    std::array<std::vector<std::string>, kFacetCount> facets; // the values it adds to each facet
};
using EntryRef = std::shared_ptr<const Entry>;

// Everything is taken from the record alone, not from the viewer or the date, which is why an
// entry can serve all users and stay valid until the record changes.
Entry entryOf(const DocumentRef& document)
{
    const auto& c = document->body;
    Entry e;
    e.document = document;
    e.sort = customerSortFields(c);
    const auto company = customerText(c, "company"), contact = customerText(c, "contact"), city = customerText(c, "city");
    // Line breaks keep these fields apart, so a phrase typed with blanks cannot match across the
    // end of one and the start of the next.
    const auto tail = "\n" + customerText(c, "interest") + "\n" + customerText(c, "email") + "\n" + customerText(c, "gstin");
    e.search = lowerCased(company + " " + contact + " " + city + tail);
    e.searchNoContact = lowerCased(company + " " + city + tail);
    // The bar keeps numbers apart: 98765 and 12345 are stored as "98765|12345", so a search for
    // 6512 does not match over the join.
    e.phoneDigits = digitsOf(customerText(c, "phone")) + "|" + digitsOf(customerText(c, "secondaryPhone"));
    for (const auto& phone : customerTexts(c, "additionalPhones")) e.phoneDigits += "|" + digitsOf(phone);
    e.stage = customerText(c, "stage");
    e.open = isOpenStage(e.stage);
    e.followUp = customerText(c, "followUp");
    e.cityLower = lowerCased(trimmed(city));
    e.businessType = customerText(c, "businessType");
    e.source = customerText(c, "source");
    e.tallyGroup = customerText(c, "tallyGroup");
    e.categoryIds = customerTexts(c, "categoryIds");
    const auto brandNames = customerTexts(c, "preferredBrands");
    for (const auto& brand : brandNames) e.brandsLower.push_back(lowerCased(trimmed(brand)));
    e.addedBy = addedByOf(c);
    e.sharedWith = customerTexts(c, "sharedWithUserIds");
    // Blank values are left out, so a customer without a city adds no empty choice to the list.
    const auto add = [&](Facet facet, const std::string& value) {
        if (!trimmed(value).empty()) e.facets[facet].push_back(value);
    };
    add(stages, e.stage);
    add(cities, trimmed(city));
    for (const auto& id : e.categoryIds) add(segments, id);
    // Facets show the brand as it was written, while the filter compares the lower-cased form in
    // brandsLower.
    for (const auto& brand : brandNames) add(brands, trimmed(brand));
    add(sources, e.source);
    add(tallyGroups, trimmed(e.tallyGroup));
    add(businessTypes, e.businessType);
    add(addedBy, e.addedBy);
    return e;
}

bool visible(const Entry& e, const CustomerViewer& viewer);

class Index
{
    // Compares two customers by their positions in the entries. It holds a reference to them, so
    // it must not outlive the index.
    struct Less
    {
        const std::vector<EntryRef>& entries;
        int sortIndex;
        bool operator()(std::uint32_t a, std::uint32_t b) const
        {
            return customerBefore(entries[a]->sort, entries[b]->sort, sortIndex);
        }
    };
    [[nodiscard]] Less less(int sortIndex) const { return Less{m_entries, sortIndex}; }

public:
    // The customers of `source`; the entries and sorts of `previous` (an earlier state of the
    // same collection) are kept for every record that has not changed since.
    Index(CollectionRef source, const Index* previous) : m_source(std::move(source))
    {
        // Records are recognised by address, not content. A changed customer must therefore arrive
        // as a new Document; one edited in place would keep its old entry.
        std::unordered_map<const Document*, std::uint32_t> before;
        if (previous) {
            before.reserve(previous->m_entries.size());
            for (std::uint32_t i = 0; i < previous->m_entries.size(); ++i)
                before.emplace(previous->m_entries[i]->document.get(), i);
        }
        // An old position still at -1 after the loop belongs to a record that was removed or
        // replaced.
        std::vector<std::int64_t> moved(previous ? previous->m_entries.size() : 0, -1); // old → new position
        std::vector<std::uint32_t> fresh;
        m_entries.reserve(m_source->size());
        for (const auto& document : *m_source) {
            const auto position = std::uint32_t(m_entries.size());
            if (const auto it = before.find(document.get()); it != before.end()) {
                m_entries.push_back(previous->m_entries[it->second]);
                moved[it->second] = position;
            } else {
                m_entries.push_back(std::make_shared<const Entry>(entryOf(document)));
                fresh.push_back(position);
            }
        }
        // Each mended customer is inserted into the middle of a vector, which shifts all that
        // follow, so many changes cost more than a fresh sort. The sorts left out here are made by
        // order() when asked for.
        if (!previous || fresh.size() > kMendLimit) return;
        for (std::size_t k = 0; k < kSortCount; ++k) {
            // Only sorts finished in the previous index are taken over. The acquire pairs with the
            // release in order(), so once the flag reads true the sorted list can be read without
            // locking, even if other requests are using that index.
            if (!previous->m_made[k].load(std::memory_order_acquire)) continue;
            // Using the same once_flag as order() marks the sort as done, so a later call does not
            // sort again over the mended list.
            std::call_once(m_sortedOnce[k], [&] {
                auto& order = m_sorted[k];
                order.reserve(m_entries.size());
                // Unchanged customers keep their relative order, so the list stays sorted while
                // the others drop out. If old order 2, 0, 1 loses record 0 to a change, 2, 1
                // remains, and the new version of 0 is then placed by binary search.
                for (const auto old : previous->m_sorted[k])
                    if (moved[old] >= 0) order.push_back(std::uint32_t(moved[old]));
                for (const auto position : fresh)
                    order.insert(std::upper_bound(order.begin(), order.end(), position, less(int(k))), position);
            });
            m_made[k].store(true, std::memory_order_release);
        }
    }

    [[nodiscard]] const CollectionRef& source() const { return m_source; }
    [[nodiscard]] const std::vector<EntryRef>& entries() const { return m_entries; }

    // The whole list in the order of a sort, made when first asked for.
    const std::vector<std::uint32_t>& order(int sortIndex) const
    {
        // The index is used unchecked, so the caller must pass 0 or more and less than kSortCount.
        const auto k = std::size_t(sortIndex);
        // Requests that ask for the same sort at once wait for a single run, and afterwards all
        // read the finished list without a lock.
        std::call_once(m_sortedOnce[k], [&] {
            auto& order = m_sorted[k];
            order.resize(m_entries.size());
            for (std::uint32_t i = 0; i < order.size(); ++i) order[i] = i;
            std::sort(order.begin(), order.end(), less(sortIndex));
        });
        m_made[k].store(true, std::memory_order_release);
        return m_sorted[k];
    }

    // The facets of what `viewer` may see, worked out once per state and viewer.
    Json facets(const CustomerViewer& viewer) const
    {
        // Viewers with equal keys share one answer, so the key must differ wherever what they may
        // see differs.
        const auto key = viewer.key();
        {
            const std::lock_guard lock(m_facetsMutex);
            if (const auto it = m_facets.find(key); it != m_facets.end()) return it->second;
        }
        // The sets drop duplicates and sort the values. The views point into strings owned by
        // m_entries, which stay put while the index lives. The filters of the query play no part
        // here.
        std::array<std::set<std::string_view>, kFacetCount> values;
        for (const auto& e : m_entries) {
            if (!visible(*e, viewer)) continue;
            for (std::size_t f = 0; f < kFacetCount; ++f)
                for (const auto& value : e->facets[f]) values[f].insert(value);
        }
        Json facets = Json::object();
        for (std::size_t f = 0; f < kFacetCount; ++f)
            facets[kFacetKeys[f]] = Json(std::vector<std::string>(values[f].begin(), values[f].end()));
        // The work above runs without the lock, so two requests may both do it; emplace keeps the
        // first result and both return that one.
        const std::lock_guard lock(m_facetsMutex);
        return m_facets.emplace(key, std::move(facets)).first->second;
    }

private:

    CollectionRef m_source;
    std::vector<EntryRef> m_entries;
    // Mutable because const methods fill these on demand. The flags and mutexes cannot be copied
    // or moved, so an index is passed around by shared pointer.
    mutable std::array<std::once_flag, kSortCount> m_sortedOnce;
    mutable std::array<std::vector<std::uint32_t>, kSortCount> m_sorted;
    mutable std::array<std::atomic<bool>, kSortCount> m_made{};
    mutable std::mutex m_facetsMutex;
    mutable std::map<std::string, Json> m_facets;
};

// One index per workspace, made again, from the one before, when its customers have changed.
std::shared_ptr<const Index> indexOf(const std::string& workspaceId, const CollectionRef& customers)
{
    static std::mutex mutex;
    // One index is made at a time: a request that comes while the read-ahead makes it waits for
    // it rather than making the same again beside it.
    static std::mutex making;
    static std::map<std::string, std::shared_ptr<const Index>, std::less<>> indexes;
    const auto kept = [&]() -> std::pair<std::shared_ptr<const Index>, bool> {
        const std::lock_guard lock(mutex);
        const auto it = indexes.find(workspaceId);
        if (it == indexes.end()) return {nullptr, false};
        return {it->second, it->second->source() == customers};
    };
    // The common case takes only the short map lock, so a request whose index is current does not
    // wait while another is being made.
    if (auto [index, current] = kept(); current) return index;
    const std::lock_guard makingLock(making);
    // Looked up again, since the index may have been made while this request waited for its turn.
    auto [previous, current] = kept();
    if (current) return previous;
    // The old index is only read during construction. The new one shares its entries but does not
    // hold on to it, so states do not pile up behind each other.
    auto made = std::make_shared<const Index>(customers, previous.get());
    const std::lock_guard lock(mutex);
    // An older state read by a slow request does not replace a newer one; either is right for
    // the request that made it.
    auto& stored = indexes[workspaceId];
    if (!stored || stored == previous) stored = made;
    return made;
}

// Reads the owner and shares kept in the entry, so the check does not go back to the record.
bool visible(const Entry& e, const CustomerViewer& viewer) { return canSee(viewer, e.addedBy, e.sharedWith); }

struct Needle
{
    std::string text;   // lower-cased
    std::string digits; // when the search is a phone number
};

// A search counts as a phone number if it has only digits, blanks, + and -, with at least three
// digits: "98765-43" gives 9876543, while "12" is searched as text alone.
Needle needleOf(const std::string& q)
{
    Needle needle{lowerCased(trimmed(q)), {}};
    bool phone = !needle.text.empty();
    for (const char c : needle.text)
        if (!((c >= '0' && c <= '9') || c == ' ' || c == '+' || c == '-')) phone = false;
    if (phone && digitsOf(needle.text).size() >= 3) needle.digits = digitsOf(needle.text);
    return needle;
}

bool matches(const Entry& e, const DirectoryQuery& query, const Needle& needle, const std::string& cityLower,
             const std::string& brandLower, const std::string& today, bool contactPerson)
{
    if (query.stage != "All" && e.stage != query.stage) return false;
    if (!query.followup.empty()) {
        if (!e.open) return false;
        const auto& f = query.followup;
        // Dates are compared as text, which follows the calendar for YYYY-MM-DD. A follow-up dated
        // today is Due and not Upcoming, and one without a date is neither.
        if (f == "Due" && (e.followUp.empty() || e.followUp > today)) return false;
        if (f == "Upcoming" && (e.followUp.empty() || e.followUp <= today)) return false;
        if (f == "Unscheduled" && !e.followUp.empty()) return false;
    }
    if (!cityLower.empty() && e.cityLower != cityLower) return false;
    // A customer that is both counts as a retailer and as a wholesaler.
    const bool either = query.businessType == "retailer" || query.businessType == "wholesaler";
    if (query.businessType != "all" && e.businessType != query.businessType && !(either && e.businessType == "both"))
        return false;
    if (!query.segment.empty() &&
        std::find(e.categoryIds.begin(), e.categoryIds.end(), query.segment) == e.categoryIds.end())
        return false;
    if (!brandLower.empty() && std::find(e.brandsLower.begin(), e.brandsLower.end(), brandLower) == e.brandsLower.end())
        return false;
    if (!query.addedBy.empty() && e.addedBy != query.addedBy) return false;
    if (query.source != "all" && e.source != query.source) return false;
    // The facet offers the trimmed name, so the record's own is trimmed here to be equal to it.
    if (!query.tallyGroup.empty() && trimmed(e.tallyGroup) != query.tallyGroup) return false;
    if (needle.text.empty()) return true;
    // A number that matches no phone still goes on to the text search, as digits can also stand in
    // a company name or GSTIN.
    if (!needle.digits.empty() && e.phoneDigits.find(needle.digits) != std::string::npos) return true;
    // For a viewer without the contact right the text leaves the contact out, so a search cannot
    // confirm a name they are not shown.
    return (contactPerson ? e.search : e.searchNoContact).find(needle.text) != std::string::npos;
}

} // namespace

Json directoryPage(const std::string& workspaceId, const CollectionRef& customers, const DirectoryQuery& query,
                   const CustomerViewer& viewer, const std::string& today, DirectoryLabels labels)
{
    const auto index = indexOf(workspaceId, customers);
    // Contact persons a user may not see order nothing for them: their list falls back to the name.
    const auto sortIndex = std::max(0, customerSortIndex(query.sort == "contact_asc" && !viewer.contactPerson
                                                             ? std::string("name_asc")
                                                             : query.sort));
    const auto needle = needleOf(query.q);
    const auto cityLower = lowerCased(trimmed(query.city));
    const auto brandLower = lowerCased(trimmed(query.brand));
    // Page 2 begins at match 200 and ends at 299. A negative page counts as the first.
    const auto first = std::size_t(std::max(0, query.page)) * kDirectoryPageSize;

    Json items = Json::array();
    std::size_t total = 0;
    for (const auto position : index->order(sortIndex)) {
        const auto& e = *index->entries()[position];
        if (!visible(e, viewer) ||
            !matches(e, query, needle, cityLower, brandLower, today, viewer.contactPerson))
            continue;
        // The loop runs on past the page because total must count every match, but the costlier
        // view is built only for customers on the page.
        if (total >= first && total < first + kDirectoryPageSize)
            items.push_back(shownCustomer(customerView(e.document->body, today), viewer));
        ++total;
    }
    return Json{{"items", std::move(items)},
                {"total", total},
                {"page", query.page},
                {"pageSize", kDirectoryPageSize},
                {"facets", index->facets(viewer)},
                {"categoryLabels", std::move(labels.categoryLabels)},
                {"staffOptions", std::move(labels.staffOptions)}};
}

// Does the work of a first request ahead of time, so that the request finds the index and its
// usual sorts ready.
void prepareCustomerDirectory(const std::string& workspaceId, const CollectionRef& customers)
{
    if (!customers) return;
    const auto index = indexOf(workspaceId, customers);
    // The lists the desktop opens on first; once made, every sort is mended on each write.
    for (const auto* sort : {"name_asc", "followup_asc", "name_desc", "contact_asc", "city_asc", "value_desc",
                             "value_asc"})
        (void)index->order(customerSortIndex(sort));
}
