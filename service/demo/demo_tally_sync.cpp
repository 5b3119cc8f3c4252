#include "demo/demo_tally_sync.h"

#include "orders/order_forms.h"
#include "storage/documents.h"
#include "tally/tally_sync_runs.h"

#include <algorithm>
#include <vector>

namespace {

constexpr int kStagedOrders = 3;

// The orders whose goods are on their way: those go to Tally first.
bool dispatching(const Json& order)
{
    const auto status = order.value("status", "");
    return status == kStatusPartlyDispatched || status == kStatusFulfilled;
}

} // namespace

void seedDemoTallySync(SqliteDb& db, const std::string& workspaceId, const std::string& today)
{
    const auto orders = documentsOf(db, workspaceId, kOrderKind);
    std::vector<Json> chosen;
    for (const auto& document : *orders) {
        const auto& order = document->body;
        if (!order.is_object()) continue;
        if (const auto sync = order.find("tallyVoucherSync"); sync != order.end() && sync->is_object()) return;
        if (dispatching(order)) chosen.push_back(order);
    }
    std::sort(chosen.begin(), chosen.end(), [](const Json& a, const Json& b) {
        return a.value("createdAt", "") > b.value("createdAt", "");
    });
    const auto stagedAt = today + "T07:45:00.000Z";
    for (std::size_t i = 0; i < chosen.size() && i < std::size_t(kStagedOrders); ++i) {
        auto order = chosen[i];
        order["tallyVoucherSync"] = Json{{"status", "staged"}, {"stagedAt", stagedAt}, {"stagedBy", "Harish Mehta"}};
        // The last one names a book Tally does not hold: the next sync sends it back for attention.
        order["tallyVoucherType"] = i + 1 < std::size_t(kStagedOrders) ? "Sales Order" : "Sales Order - Export";
        putDocument(db, workspaceId, kOrderKind, order.value("id", ""), order, order.value("updatedAt", stagedAt));
    }
    seedLastSyncRun(db, workspaceId, today);
}
