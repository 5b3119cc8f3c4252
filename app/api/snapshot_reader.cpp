#include "api/snapshot_reader.h"

#include "api/record_reader.h"
#include "api/values.h"

#include <algorithm>

namespace {

std::vector<Json> listOf(const Json& snapshot, const char* key)
{
    try {
        return records(snapshot, key);
    } catch (const std::exception&) {
        return {};
    }
}

double priorityScore(const Json& lead)
{
    return numberAt(valueAt(lead, "priority"), "score").value_or(0);
}

}  // namespace

std::vector<Json> snapshotLeads(const Json& snapshot)
{
    return listOf(snapshot, "leads");
}

std::vector<Json> snapshotActivities(const Json& snapshot)
{
    return listOf(snapshot, "activities");
}

std::vector<Json> snapshotQuotes(const Json& snapshot)
{
    return listOf(snapshot, "quotes");
}

std::vector<Json> snapshotProducts(const Json& snapshot)
{
    return listOf(snapshot, "products");
}

std::vector<Json> snapshotProducts(const Json& snapshot, std::size_t limit)
{
    // Malformed reads as empty, as for the whole list, so every entry is still looked at.
    if (!snapshot.is_object()) return {};
    const auto list = snapshot.find("products");
    if (list == snapshot.end() || !list->is_array()) return {};
    if (!std::all_of(list->begin(), list->end(), [](const Json& entry) { return entry.is_object(); })) return {};
    return {list->begin(), list->begin() + std::ptrdiff_t(std::min(limit, list->size()))};
}

std::vector<Json> openLeads(const Json& snapshot)
{
    std::vector<Json> result;
    for (Json& lead : snapshotLeads(snapshot))
        if (isOpen(lead)) result.push_back(std::move(lead));
    return result;
}

std::vector<Json> dueLeads(const Json& snapshot)
{
    const std::string today = stringAt(snapshot, "today");
    std::vector<Json> result;
    for (Json& lead : openLeads(snapshot)) {
        const auto followUp = lead.find("followUp");
        // An empty date is no date: the customer is unscheduled, not due.
        if (followUp == lead.end() || !followUp->is_string() || followUp->get<std::string>().empty()) continue;
        if (followUp->get<std::string>() <= today) result.push_back(std::move(lead));
    }
    std::stable_sort(result.begin(), result.end(),
                     [](const Json& a, const Json& b) { return priorityScore(a) > priorityScore(b); });
    return result;
}

int pendingOrderApprovals(const Json& snapshot)
{
    if (!snapshot.is_object()) return 0;
    const auto it = snapshot.find("pendingOrderApprovals");
    if (it == snapshot.end() || !it->is_number()) return 0;
    return static_cast<int>(it->get<double>());
}

Json snapshotUser(const Json& snapshot)
{
    if (!snapshot.is_object()) return Json::object();
    const auto it = snapshot.find("user");
    return it != snapshot.end() && it->is_object() ? *it : Json::object();
}

QString snapshotToday(const Json& snapshot)
{
    return qs(stringAt(snapshot, "today"));
}
