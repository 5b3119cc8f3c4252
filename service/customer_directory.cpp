#include "customer_directory.h"

#include "customer_view.h"
#include "text_util.h"

#include <algorithm>
#include <set>

namespace {

std::string text(const Json& record, const char* key)
{
    const auto it = record.find(key);
    if (it == record.end() || it->is_null()) return {};
    return it->is_string() ? it->get<std::string>() : it->dump();
}

// Natural order: digit runs compare as numbers, other runs as text, ignoring case.
int naturalCompare(const std::string& a, const std::string& b)
{
    const auto x = lowered(trimmed(a)), y = lowered(trimmed(b));
    std::size_t i = 0, j = 0;
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    while (i < x.size() && j < y.size()) {
        const bool dx = digit(x[i]), dy = digit(y[j]);
        std::size_t ei = i, ej = j;
        while (ei < x.size() && digit(x[ei]) == dx) ++ei;
        while (ej < y.size() && digit(y[ej]) == dy) ++ej;
        auto rx = x.substr(i, ei - i), ry = y.substr(j, ej - j);
        if (dx && dy) {
            rx.erase(0, std::min(rx.find_first_not_of('0'), rx.size()));
            ry.erase(0, std::min(ry.find_first_not_of('0'), ry.size()));
            if (rx.size() != ry.size()) return rx.size() < ry.size() ? -1 : 1;
        }
        if (const int c = rx.compare(ry); c != 0) return c < 0 ? -1 : 1;
        i = ei;
        j = ej;
    }
    return (i < x.size()) - (j < y.size());
}

std::string displayName(const Json& c)
{
    const auto company = text(c, "company");
    return trimmed(company).empty() ? text(c, "contact") : company;
}

bool before(const Json& a, const Json& b, const std::string& sort)
{
    int result = 0;
    if (sort.starts_with("value_")) {
        const auto va = a.value("valuePaise", 0.0), vb = b.value("valuePaise", 0.0);
        result = va < vb ? -1 : (va > vb ? 1 : 0);
        if (sort == "value_desc") result = -result;
    } else {
        const auto key = [&](const Json& c) {
            if (sort == "contact_asc") return text(c, "contact");
            if (sort == "city_asc") return text(c, "city");
            if (sort == "followup_asc") return text(c, "followUp");
            return displayName(c);
        };
        const auto ka = key(a), kb = key(b);
        const bool ea = trimmed(ka).empty(), eb = trimmed(kb).empty();
        if (ea != eb) return eb;
        if (!ea) result = naturalCompare(ka, kb) * (sort == "name_desc" ? -1 : 1);
    }
    if (result == 0) result = naturalCompare(displayName(a), displayName(b));
    if (result == 0) result = naturalCompare(text(a, "contact"), text(b, "contact"));
    if (result == 0) return text(a, "id") < text(b, "id");
    return result < 0;
}

bool matches(const Json& c, const DirectoryQuery& query, const std::string& today, const std::string& needle)
{
    if (query.stage != "All" && !query.stage.empty() && text(c, "stage") != query.stage) return false;
    if (!query.followup.empty()) {
        if (!isOpenStage(text(c, "stage"))) return false;
        const auto followUp = text(c, "followUp");
        if (query.followup == "Due" && (followUp.empty() || followUp > today)) return false;
        if (query.followup == "Upcoming" && (followUp.empty() || followUp <= today)) return false;
        if (query.followup == "Unscheduled" && !followUp.empty()) return false;
    }
    if (!query.city.empty() && lowered(text(c, "city")) != lowered(query.city)) return false;
    if (query.businessType != "all" && !query.businessType.empty() && text(c, "businessType") != query.businessType)
        return false;
    if (query.source != "all" && !query.source.empty() && text(c, "source") != query.source) return false;
    if (!query.tallyGroup.empty() && text(c, "tallyGroup") != query.tallyGroup) return false;
    if (needle.empty()) return true;
    const auto haystack = lowered(text(c, "company") + " " + text(c, "contact") + " " + text(c, "city") + " " +
                                text(c, "phone") + " " + text(c, "interest"));
    return haystack.find(needle) != std::string::npos;
}

Json facetList(const std::vector<Json>& customers, const char* key)
{
    std::set<std::string> values;
    for (const auto& c : customers)
        if (auto value = text(c, key); !trimmed(value).empty()) values.insert(std::move(value));
    return Json(std::vector<std::string>(values.begin(), values.end()));
}

} // namespace

Json directoryPage(const std::vector<Json>& customers, const DirectoryQuery& query, const std::string& today)
{
    const auto needle = lowered(trimmed(query.q));
    std::vector<const Json*> found;
    for (const auto& c : customers)
        if (matches(c, query, today, needle)) found.push_back(&c);
    std::stable_sort(found.begin(), found.end(), [&](const Json* a, const Json* b) { return before(*a, *b, query.sort); });

    Json items = Json::array();
    const auto first = std::size_t(std::max(0, query.page)) * kDirectoryPageSize;
    for (auto i = first; i < found.size() && i < first + kDirectoryPageSize; ++i) items.push_back(*found[i]);
    const Json facets{{"stages", facetList(customers, "stage")},
                      {"cities", facetList(customers, "city")},
                      {"segments", Json::array()},
                      {"brands", Json::array()},
                      {"sources", facetList(customers, "source")},
                      {"tallyGroups", facetList(customers, "tallyGroup")},
                      {"businessTypes", facetList(customers, "businessType")},
                      {"addedBy", Json::array()}};
    return Json{{"items", std::move(items)},
                {"total", found.size()},
                {"page", query.page},
                {"pageSize", kDirectoryPageSize},
                {"facets", facets},
                {"categoryLabels", Json::object()},
                {"staffOptions", Json::array()}};
}
