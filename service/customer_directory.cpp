/*
 * Answers one page of a workspace's customer list, filtered, sorted and cut to what the viewer may
 * see, along with the values the filter boxes can offer. Each customer is boiled down once into an
 * entry of ready-made search text, digits and lower-cased keys, and the entries are kept in an
 * index per workspace. The index is built anew when the collection passed in differs from the one
 * it was made from. A page request walks the index in sort order, tests visibility before the
 * filters, and builds views only for the rows it returns. An index is shared between threads as
 * const, and only its sort orders are filled in later, each once.
 */
#include "customer_directory.h"

#include "customer_sort_keys.h"
#include "customer_view.h"
#include "permissions.h"
#include "text_util.h"

#include <algorithm>
#include <array>
#include <map>
#include <mutex>

namespace {

// Missing and null both give an empty string. Other non-string values come back as their JSON
// text, so the number 42 reads as "42".
std::string text(const Json& record, const char* key)
{
    const auto it = record.find(key);
    if (it == record.end() || it->is_null()) return {};
    return it->is_string() ? it->get<std::string>() : it->dump();
}

// Blank and non-string entries are skipped, and anything but an array gives an empty list. Kept
// entries are not trimmed, so callers that compare them trim for themselves.
std::vector<std::string> texts(const Json& record, const char* key)
{
    std::vector<std::string> out;
    const auto it = record.find(key);
    if (it == record.end() || !it->is_array()) return out;
    for (const auto& entry : *it)
        if (entry.is_string() && !trimmed(entry.get<std::string>()).empty()) out.push_back(entry.get<std::string>());
    return out;
}

std::string digitsOf(const std::string& value)
{
    std::string out;
    for (const char c : value)
        if (c >= '0' && c <= '9') out.push_back(c);
    return out;
}

// The facets, in the order they are answered.
enum Facet { stages, cities, segments, brands, sources, tallyGroups, businessTypes, addedBy, kFacetCount };
// Must stay in the order of Facet: facetsOf uses one number for both the collected values and the
// key they are answered under.
constexpr std::array<const char*, kFacetCount> kFacetKeys{"stages",      "cities",        "segments", "brands",
                                                          "sources",     "tallyGroups",   "businessTypes",
                                                          "addedBy"};

// What the filters and the sorts read of one customer, worked out once.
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
    std::array<std::vector<int>, kFacetCount> facets; // positions in Index::facetValues
};

struct Index
{
    // The collection the entries were made from. indexOf compares it with the request's collection
    // to decide whether this index can still be used.
    CollectionRef source;
    std::vector<Entry> entries;
    std::array<std::vector<std::string>, kFacetCount> facetValues; // sorted, distinct
    // The whole list in each sort's order, made when first asked for.
    mutable std::array<std::once_flag, std::size(kCustomerSorts)> sortedOnce;
    mutable std::array<std::vector<std::uint32_t>, std::size(kCustomerSorts)> sorted;

    // Gives positions in entries, not entries. The first caller for a sort does the sorting while
    // others asking for the same one wait. After that the vector is not touched again, so the
    // reference holds as long as the index does. sortIndex must be a valid position in
    // kCustomerSorts, as nothing is checked here.
    const std::vector<std::uint32_t>& order(int sortIndex) const
    {
        std::call_once(sortedOnce[std::size_t(sortIndex)], [&] {
            auto& order = sorted[std::size_t(sortIndex)];
            order.resize(entries.size());
            for (std::uint32_t i = 0; i < order.size(); ++i) order[i] = i;
            // std::sort promises no order among customers that compare equal, but the result is
            // kept, so successive pages from the same index agree on where each one stands.
            std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
                return customerBefore(entries[a].sort, entries[b].sort, sortIndex);
            });
        });
        return sorted[std::size_t(sortIndex)];
    }
};

Entry entryOf(const DocumentRef& document)
{
    const auto& c = document->body;
    Entry e;
    e.document = document;
    e.sort = customerSortFields(c);
    const auto company = text(c, "company"), contact = text(c, "contact"), city = text(c, "city");
    // The line breaks keep a one-line search from matching across the end of one field and the
    // start of the next.
    const auto tail = "\n" + text(c, "interest") + "\n" + text(c, "email") + "\n" + text(c, "gstin");
    e.search = lowerCased(company + " " + contact + " " + city + tail);
    e.searchNoContact = lowerCased(company + " " + city + tail);
    // The bar between numbers stops a digit search from matching the end of one number joined to
    // the start of another: "123" and "456" become "123|456", which does not contain "34".
    e.phoneDigits = digitsOf(text(c, "phone")) + "|" + digitsOf(text(c, "secondaryPhone"));
    for (const auto& phone : texts(c, "additionalPhones")) e.phoneDigits += "|" + digitsOf(phone);
    e.stage = text(c, "stage");
    e.open = isOpenStage(e.stage);
    e.followUp = text(c, "followUp");
    e.cityLower = lowerCased(trimmed(city));
    e.businessType = text(c, "businessType");
    e.source = text(c, "source");
    e.tallyGroup = text(c, "tallyGroup");
    e.categoryIds = texts(c, "categoryIds");
    for (const auto& brand : texts(c, "preferredBrands")) e.brandsLower.push_back(lowerCased(trimmed(brand)));
    e.addedBy = addedByOf(c);
    e.sharedWith = texts(c, "sharedWithUserIds");
    return e;
}

// Works in two passes: the first makes the entries and notes which positions hold each facet
// value, the second numbers the values and writes those numbers back into the entries.
std::shared_ptr<const Index> buildIndex(const CollectionRef& customers)
{
    auto index = std::make_shared<Index>();
    index->source = customers;
    index->entries.reserve(customers->size());
    std::array<std::map<std::string, std::vector<std::uint32_t>>, kFacetCount> seen;
    for (const auto& document : *customers) {
        // Taken before the push, so it is the position the new entry is about to get.
        const auto position = std::uint32_t(index->entries.size());
        index->entries.push_back(entryOf(document));
        const auto& c = document->body;
        // Blank values are never offered as a facet. Values keep their case here, while the city
        // and brand filters compare lower-cased text.
        const auto add = [&](Facet facet, const std::string& value) {
            if (!trimmed(value).empty()) seen[facet][value].push_back(position);
        };
        add(stages, text(c, "stage"));
        add(cities, trimmed(text(c, "city")));
        for (const auto& id : index->entries.back().categoryIds) add(segments, id);
        for (const auto& brand : texts(c, "preferredBrands")) add(brands, trimmed(brand));
        add(sources, text(c, "source"));
        add(tallyGroups, trimmed(text(c, "tallyGroup")));
        add(businessTypes, text(c, "businessType"));
        add(addedBy, index->entries.back().addedBy);
    }
    // The map walks its values in sorted order, so the numbers follow that order too: with the
    // cities Pune and Agra, Agra gets 0 and Pune 1. A customer naming a brand twice gets its
    // number twice, which changes nothing because facetsOf only sets a flag.
    for (std::size_t f = 0; f < kFacetCount; ++f)
        for (const auto& [value, holders] : seen[f]) {
            const int id = int(index->facetValues[f].size());
            index->facetValues[f].push_back(value);
            for (const auto holder : holders) index->entries[holder].facets[f].push_back(id);
        }
    return index;
}

// One index per workspace, made again when its customers have changed.
std::shared_ptr<const Index> indexOf(const std::string& workspaceId, const CollectionRef& customers)
{
    static std::mutex mutex;
    static std::map<std::string, std::shared_ptr<const Index>, std::less<>> indexes;
    {
        // The lock is let go before building, so a large workspace does not hold up the others.
        // Two requests may therefore build the same index at once, and the second check below
        // settles which one is kept.
        const std::lock_guard lock(mutex);
        if (const auto it = indexes.find(workspaceId); it != indexes.end() && it->second->source == customers)
            return it->second;
    }
    auto made = buildIndex(customers);
    const std::lock_guard lock(mutex);
    auto& kept = indexes[workspaceId];
    // A request that read the collection later may have kept a newer index meanwhile; either is
    // right for the request that made it.
    if (!kept || kept->source != customers) kept = made;
    return made;
}

// Owners see everything, and others see what they added or what is shared with them. For the rest
// it depends on who added the customer: the owner's need companyCustomers, another staff member's
// need otherStaffCustomers.
bool visible(const Entry& e, const CustomerViewer& viewer)
{
    if (viewer.owner || e.addedBy == viewer.userId) return true;
    if (std::find(e.sharedWith.begin(), e.sharedWith.end(), viewer.userId) != e.sharedWith.end()) return true;
    return e.addedBy == kAddedByOwner ? viewer.companyCustomers : viewer.otherStaffCustomers;
}

struct Needle
{
    std::string text;   // lower-cased
    std::string digits; // when the search is a phone number
};

Needle needleOf(const std::string& q)
{
    Needle needle{lowerCased(trimmed(q)), {}};
    bool phone = !needle.text.empty();
    for (const char c : needle.text)
        if (!((c >= '0' && c <= '9') || c == ' ' || c == '+' || c == '-')) phone = false;
    // Fewer than three digits are searched as text only. "98-765" gives the digits "98765", while
    // "shop 123" holds letters and gives none.
    if (phone && digitsOf(needle.text).size() >= 3) needle.digits = digitsOf(needle.text);
    return needle;
}

// Every filter must pass. "All" switches off the stage filter, "all" those for business type and
// source, and an empty string the others. cityLower and brandLower must arrive trimmed and
// lower-cased, like the entry's own.
bool matches(const Entry& e, const DirectoryQuery& query, const Needle& needle, const std::string& cityLower,
             const std::string& brandLower, const std::string& today, bool contactPerson)
{
    if (query.stage != "All" && e.stage != query.stage) return false;
    if (!query.followup.empty()) {
        // Any follow-up filter leaves out customers whose stage is not open.
        if (!e.open) return false;
        const auto& f = query.followup;
        // Dates are compared as text, so both must be written in a form that sorts by time. A
        // follow-up equal to today counts as Due, not Upcoming.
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
    if (!query.tallyGroup.empty() && trimmed(e.tallyGroup) != query.tallyGroup) return false;
    if (needle.text.empty()) return true;
    // A miss on the phone numbers is not final: the same characters may still be found in the text
    // below.
    if (!needle.digits.empty() && e.phoneDigits.find(needle.digits) != std::string::npos) return true;
    // Without the contact right the name is left out of the search as well, since a hit would give
    // away what shownCustomer blanks.
    return (contactPerson ? e.search : e.searchNoContact).find(needle.text) != std::string::npos;
}

// Takes the viewer but not the query, so choosing one filter does not shrink the choices of the
// others. A value held only by customers the viewer can't see is not listed.
Json facetsOf(const Index& index, const CustomerViewer& viewer)
{
    std::array<std::vector<char>, kFacetCount> used;
    for (std::size_t f = 0; f < kFacetCount; ++f) used[f].assign(index.facetValues[f].size(), 0);
    for (const auto& e : index.entries) {
        if (!visible(e, viewer)) continue;
        for (std::size_t f = 0; f < kFacetCount; ++f)
            for (const auto id : e.facets[f]) used[f][std::size_t(id)] = 1;
    }
    Json facets = Json::object();
    for (std::size_t f = 0; f < kFacetCount; ++f) {
        Json values = Json::array();
        for (std::size_t v = 0; v < used[f].size(); ++v)
            if (used[f][v]) values.push_back(index.facetValues[f][v]);
        facets[kFacetKeys[f]] = std::move(values);
    }
    return facets;
}

} // namespace

CustomerViewer customerViewer(const UserRow& user)
{
    const auto holds = [&](std::string_view key) { return permitted(user.role, user.grants, key); };
    return CustomerViewer{user.id, user.role == "owner", holds("crm.view_company_customers"),
                          holds("crm.view_other_staff_customers"), holds("crm.contact_person")};
}

// A customer with no addedBy counts as added by the owner, which puts it under the
// companyCustomers right in visible.
std::string addedByOf(const Json& customer)
{
    const auto by = text(customer, "addedBy");
    return by.empty() ? kAddedByOwner : by;
}

// Applies the list's own rule to a single record without an index. Only the two fields visible
// reads are filled in, so a new field used there must be set here too.
bool canSee(const CustomerViewer& viewer, const Json& customer)
{
    Entry e;
    e.addedBy = addedByOf(customer);
    e.sharedWith = texts(customer, "sharedWithUserIds");
    return visible(e, viewer);
}

Json shownCustomer(Json view, const CustomerViewer& viewer)
{
    if (!viewer.contactPerson && view.contains("contact")) {
        view["contact"] = "";
        // With no company, the name is blanked too, so that it can't carry the contact person.
        if (trimmed(text(view, "company")).empty()) view["name"] = "";
    }
    return view;
}

Json directoryPage(const std::string& workspaceId, const CollectionRef& customers, const DirectoryQuery& query,
                   const CustomerViewer& viewer, const std::string& today, DirectoryLabels labels)
{
    // Held for the whole call, so the entries stay alive even if another request replaces the
    // workspace's index meanwhile.
    const auto index = indexOf(workspaceId, customers);
    // A negative result from customerSortIndex falls back to the first sort.
    const auto sortIndex = std::max(0, customerSortIndex(query.sort));
    const auto needle = needleOf(query.q);
    const auto cityLower = lowerCased(trimmed(query.city));
    const auto brandLower = lowerCased(trimmed(query.brand));
    const auto first = std::size_t(std::max(0, query.page)) * kDirectoryPageSize;

    Json items = Json::array();
    std::size_t total = 0;
    for (const auto position : index->order(sortIndex)) {
        const auto& e = index->entries[position];
        if (!visible(e, viewer) ||
            !matches(e, query, needle, cityLower, brandLower, today, viewer.contactPerson))
            continue;
        // total is the number of matches before this one. If a page held 50, page 2 would take
        // those with 100 to 149 before them. The walk goes on past the page because total must
        // count every match, and a page beyond the end gives no items but the full total.
        if (total >= first && total < first + kDirectoryPageSize)
            items.push_back(shownCustomer(customerView(e.document->body, today), viewer));
        ++total;
    }
    return Json{{"items", std::move(items)},
                {"total", total},
                {"page", query.page},
                {"pageSize", kDirectoryPageSize},
                {"facets", facetsOf(*index, viewer)},
                {"categoryLabels", std::move(labels.categoryLabels)},
                {"staffOptions", std::move(labels.staffOptions)}};
}
