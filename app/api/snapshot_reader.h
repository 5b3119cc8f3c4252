#pragma once

#include "api/json.h"

#include <QString>

#include <cstdint>

#include <functional>
#include <optional>
#include <vector>

// Values derived from a workspace snapshot (the bootstrap answer), worked out on every call.
// A list that is missing or malformed reads as empty rather than taking a page down.

[[nodiscard]] std::vector<Json> snapshotLeads(const Json& snapshot);
// How many leads snapshotLeads would give, and those of them `keep` accepts: only they are copied.
[[nodiscard]] std::size_t snapshotLeadCount(const Json& snapshot);
[[nodiscard]] std::vector<Json> snapshotLeadsWhere(const Json& snapshot, const std::function<bool(const Json&)>& keep);
[[nodiscard]] std::vector<Json> snapshotActivities(const Json& snapshot);
[[nodiscard]] std::vector<Json> snapshotQuotes(const Json& snapshot);
[[nodiscard]] std::vector<Json> snapshotProducts(const Json& snapshot);
// The first `limit` of them, for a list that shows no more: a large catalogue is not copied whole.
[[nodiscard]] std::vector<Json> snapshotProducts(const Json& snapshot, std::size_t limit);
// Leads neither won nor lost.
[[nodiscard]] std::vector<Json> openLeads(const Json& snapshot);
// Open leads whose follow-up has come, most urgent first; the first `limit` of them are copied.
[[nodiscard]] std::vector<Json> dueLeads(const Json& snapshot, std::size_t limit = SIZE_MAX);
// The same leads read in place, valid while `snapshot` is: for a count or a look at each.
[[nodiscard]] std::vector<const Json*> dueLeadsInPlace(const Json& snapshot);
[[nodiscard]] int pendingOrderApprovals(const Json& snapshot);
// The signed-in user's record; an empty map when there is none.
[[nodiscard]] Json snapshotUser(const Json& snapshot);
// The service's date of today, "YYYY-MM-DD".
[[nodiscard]] QString snapshotToday(const Json& snapshot);
