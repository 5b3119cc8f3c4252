/*
 * Marks up to three dispatched orders as staged for Tally, then rewrites queued vouchers and one
 * article so that they look refused by an earlier run. The refusal texts are collected as warnings
 * and handed to the record of that run, so record and documents tell the same story. The scan of
 * the orders comes before the first write, and one order that already holds a sync object ends the
 * seeding there.
 */
#include "demo/demo_tally_sync.h"

#include "catalogue/catalogue_article_fields.h"
#include "catalogue/catalogue_store.h"
#include "demo/demo_tally.h"
#include "orders/order_forms.h"
#include "sale_books/sale_book_forms.h"
#include "storage/documents.h"
#include "tally/tally_sync_runs.h"

#include <algorithm>
#include <vector>

namespace {

// Serves both as the cap on staged orders and as the position that gets the different voucher
// type.
constexpr int kStagedOrders = 3;

// The orders whose goods are on their way: those go to Tally first.
bool dispatching(const Json& order)
{
    const auto status = order.value("status", "");
    return status == kStatusPartlyDispatched || status == kStatusFulfilled;
}

// What the last run pushed and Tally sent back, each as the run's warning names it: the voucher
// whose party is no ledger of the company (as the push words it) and one rate change.
Json refusedByLastRun(SqliteDb& db, const std::string& workspaceId)
{
    const std::string company = kDemoTallyCompanyName;
    Json warnings = Json::array();
    const auto vouchers = documentsOf(db, workspaceId, kSaleBookKind);
    for (const auto& document : *vouchers) {
        auto voucher = document->body;
        // Vouchers in other sync states keep their body and add no warning.
        if (!voucher.is_object() || syncStatusOf(voucher) != "needs_attention") continue;
        const auto party = storedText(voucher, "company");
        const auto message = "The party \"" + party + "\" is not a ledger in " + company +
                             ". Create it in Tally or import parties, then retry.";
        voucher["tallySync"]["message"] = message;
        // Stored under the voucher's own updatedAt, so the rewrite does not make it look newly
        // edited.
        putDocument(db, workspaceId, kSaleBookKind, document->id, voucher, storedText(voucher, "updatedAt"));
        warnings.push_back(storedText(voucher, "number") + ": " + message);
    }
    const auto articles = documentsOf(db, workspaceId, kArticleKind);
    for (const auto& document : *articles) {
        const auto& article = document->body;
        // A missing tallyWrite reads as null here and is skipped, which makes the plain [] lookup
        // on the const article below valid.
        if (!isArticleRecord(article) || !article.value("tallyWrite", Json()).is_object()) continue;
        const auto& write = article["tallyWrite"];
        if (storedText(write, "status") != "staged" || storedText(write, "kind") != "edit") continue;
        auto refused = article;
        const auto message = "Tally refused the rate change: the stock item is open for alteration on another "
                             "computer of " + company + ". Close it there, then retry.";
        refused["tallyWrite"]["status"] = "failed";
        refused["tallyWrite"]["message"] = message;
        saveArticle(db, workspaceId, std::move(refused), ArticleStamp::keep);
        warnings.push_back(storedText(article, "name") + ": " + message);
        // One refusal is enough: later staged edits stay staged.
        break;
    }
    return warnings;
}

} // namespace

void seedDemoTallySync(SqliteDb& db, const std::string& workspaceId, const std::string& today)
{
    const auto orders = documentsOf(db, workspaceId, kOrderKind);
    std::vector<Json> chosen;
    for (const auto& document : *orders) {
        const auto& order = document->body;
        if (!order.is_object()) continue;
        // Returns from the whole function, not just the loop; nothing has been written yet.
        if (const auto sync = order.find("tallyVoucherSync"); sync != order.end() && sync->is_object()) return;
        if (dispatching(order)) chosen.push_back(order);
    }
    // Newest first. The timestamps are compared as text, which follows time as long as they share
    // one ISO format.
    std::sort(chosen.begin(), chosen.end(), [](const Json& a, const Json& b) {
        return a.value("createdAt", "") > b.value("createdAt", "");
    });
    const auto stagedAt = today + "T07:45:00.000Z";
    // With three or more orders chosen, i = 0 and 1 get "Sales Order" and i = 2 gets the export
    // type.
    for (std::size_t i = 0; i < chosen.size() && i < std::size_t(kStagedOrders); ++i) {
        auto order = chosen[i];
        order["tallyVoucherSync"] = Json{{"status", "staged"}, {"stagedAt", stagedAt}, {"stagedBy", "Harish Mehta"}};
        // The last one names a book Tally does not hold: the next sync sends it back for attention.
        order["tallyVoucherType"] = i + 1 < std::size_t(kStagedOrders) ? "Sales Order" : "Sales Order - Export";
        putDocument(db, workspaceId, kOrderKind, order.value("id", ""), order, order.value("updatedAt", stagedAt));
    }
    // The argument is evaluated first, so the refusals are stored before the run is recorded.
    seedLastSyncRun(db, workspaceId, today, refusedByLastRun(db, workspaceId));
}
