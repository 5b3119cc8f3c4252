/*
 * Derives lists, counts and single values from a snapshot on each call and keeps no state. List
 * readers share one gate that yields a pointer into the snapshot, or null when the list is absent,
 * is not an array or holds even one entry that is not a record. Copying starts only after that
 * gate, so filters and limits decide how much is copied. The due-lead path picks open leads by
 * date, sorts pointers by score, and leaves copying to the variant that returns records.
 */
#include "api/snapshot_reader.h"

#include "api/record_reader.h"
#include "api/values.h"

#include <algorithm>

namespace {

// The list under `key` when it reads as records (see `records`), else nothing: the snapshot's
// lists are read in place, so a page that needs a few of them does not copy them all.
const Json* recordList(const Json& snapshot, const char* key)
{
    if (!snapshot.is_object()) return nullptr;
    const auto it = snapshot.find(key);
    if (it == snapshot.end() || !it->is_array()) return nullptr;
    if (!std::all_of(it->begin(), it->end(), [](const Json& entry) { return entry.is_object(); })) return nullptr;
    // The pointer refers into the caller's snapshot and must not outlive it or a change to it. An
    // empty array also gets here, since the check above holds for no entries.
    return &*it;
}

std::vector<Json> listWhere(const Json& snapshot, const char* key, const std::function<bool(const Json&)>& keep)
{
    const Json* list = recordList(snapshot, key);
    if (!list) return {};
    std::vector<Json> result;
    // An empty `keep` accepts every entry, so the final size is known only in that case.
    if (!keep) result.reserve(list->size());
    for (const Json& entry : *list)
        if (!keep || keep(entry)) result.push_back(entry);
    return result;
}

std::vector<Json> listOf(const Json& snapshot, const char* key)
{
    return listWhere(snapshot, key, nullptr);
}

double priorityScore(const Json& lead)
{
    // A lead without a readable score counts as 0 and stays in the list, below those with a
    // positive score.
    return numberAt(valueAt(lead, "priority"), "score").value_or(0);
}

}  // namespace

std::vector<Json> snapshotLeads(const Json& snapshot)
{
    return listOf(snapshot, "leads");
}

std::size_t snapshotLeadCount(const Json& snapshot)
{
    const Json* list = recordList(snapshot, "leads");
    return list ? list->size() : 0;
}

std::vector<Json> snapshotLeadsWhere(const Json& snapshot, const std::function<bool(const Json&)>& keep)
{
    return listWhere(snapshot, "leads", keep);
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
    const Json* list = recordList(snapshot, "products");
    if (!list) return {};
    // The limit is clamped before the cast, so the end never passes the list and a huge limit
    // cannot turn negative: a limit of 50 on 12 products copies 12.
    return {list->begin(), list->begin() + std::ptrdiff_t(std::min(limit, list->size()))};
}

std::vector<Json> openLeads(const Json& snapshot)
{
    return snapshotLeadsWhere(snapshot, [](const Json& lead) { return isOpen(lead); });
}

std::vector<const Json*> dueLeadsInPlace(const Json& snapshot)
{
    const Json* list = recordList(snapshot, "leads");
    if (!list) return {};
    const std::string today = stringAt(snapshot, "today");
    // Each score read once, and only pointers moved while sorting.
    std::vector<std::pair<double, const Json*>> scored;
    for (const Json& lead : *list) {
        if (!isOpen(lead)) continue;
        const auto followUp = lead.find("followUp");
        // An empty date is no date: the customer is unscheduled, not due.
        if (followUp == lead.end() || !followUp->is_string() || followUp->get<std::string>().empty()) continue;
        // Comparing text gives date order because year, month and day run from largest to smallest
        // and are zero-padded. An empty `today` makes nothing due, as no non-empty date sorts at
        // or below it.
        if (followUp->get<std::string>() <= today) scored.emplace_back(priorityScore(lead), &lead);
    }
    // Highest score first, with ties left in snapshot order: scores 5, 8, 5 come out as 8, the
    // first 5, the second 5.
    std::stable_sort(scored.begin(), scored.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<const Json*> result;
    result.reserve(scored.size());
    for (const auto& entry : scored) result.push_back(entry.second);
    return result;
}

std::vector<Json> dueLeads(const Json& snapshot, std::size_t limit)
{
    const auto due = dueLeadsInPlace(snapshot);
    std::vector<Json> result;
    result.reserve(std::min(limit, due.size()));
    for (std::size_t i = 0; i < due.size() && i < limit; ++i) result.push_back(*due[i]);
    return result;
}

int pendingOrderApprovals(const Json& snapshot)
{
    if (!snapshot.is_object()) return 0;
    const auto it = snapshot.find("pendingOrderApprovals");
    if (it == snapshot.end() || !it->is_number()) return 0;
    // Read as a double so that whole and fractional JSON numbers are both taken; a fraction is cut
    // off.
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
