#include "sale_books/tally_books.h"

#include "access/accounts.h"
#include "catalogue/catalogue_store.h"
#include "sharing/whatsapp_deliveries.h"
#include "storage/documents.h"
#include "storage/store.h"

namespace {

constexpr auto kRefreshKind = "sale_book_tally";
constexpr auto kRefreshId = "refresh";

Json simulatedBooks()
{
    return Json::array({Json{{"name", "Sales"}, {"classes", Json::array({"GST Sale", "Interstate Sale"})}},
                        Json{{"name", "Sales - Counter"}, {"classes", Json::array()}},
                        Json{{"name", "Sales - Ring Road"}, {"classes", Json::array({"Local Sale"})}}});
}

Json runOf(const Json& refresh, const DeliveryClock& clock, bool online)
{
    const auto steps = clock.stepsSince(refresh.value("clock", Json()));
    Json run{{"id", refresh.value("id", "")}, {"startedAt", refresh.value("startedAt", "")},
             {"requestedBy", refresh.value("requestedBy", "")}};
    if (!online) {
        run["status"] = "waiting";
        run["message"] = "Waiting for Nabru Bridge to come online.";
    } else if (steps == 0) {
        run["status"] = "running";
        run["message"] = "Reading sale books, godowns and ledgers from Tally.";
    } else {
        run["status"] = "done";
        run["message"] = "Sale books, godowns and ledgers read from Tally.";
    }
    return run;
}

bool active(const Json& run)
{
    const auto status = run.value("status", "");
    return status == "running" || status == "waiting";
}

} // namespace

Json tallyBooks(SqliteDb& db, const std::string& workspaceId, const DeliveryClock& clock)
{
    const bool online = photoBridgeOnline(db, workspaceId);
    const auto workspace = findWorkspace(db, workspaceId);
    Json answer{{"saleBooks", simulatedBooks()},
                {"godowns", Json::array({"Main Location", "Ring Road Godown", "Sachin GIDC Godown"})},
                {"salesLedgers", Json::array({"Sales", "Sales - GST 5%", "Sales - GST 12%", "Sales - Interstate"})},
                {"companyName", workspace ? workspace->name : std::string()},
                {"bridgeReady", online}};
    if (const auto refresh = findDocument(db, workspaceId, kRefreshKind, kRefreshId); refresh && refresh->body.is_object())
        answer["refreshRun"] = runOf(refresh->body, clock, online);
    return answer;
}

Json startTallyBooksRefresh(SqliteDb& db, const std::string& workspaceId, const DeliveryClock& clock,
                            const std::string& by)
{
    const auto before = tallyBooks(db, workspaceId, clock);
    if (before.contains("refreshRun") && active(before["refreshRun"])) return before;
    const auto now = nowStamp();
    Json refresh{{"id", "tbr-" + now}, {"clock", clock.stamp()}, {"startedAt", now}, {"requestedBy", by}};
    putDocument(db, workspaceId, kRefreshKind, kRefreshId, refresh, now);
    return tallyBooks(db, workspaceId, clock);
}
