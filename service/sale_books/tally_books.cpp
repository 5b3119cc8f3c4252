/*
 * Builds the workspace's Tally books answer as JSON: built-in lists first, then whatever a lone
 * simulated company supplies in their place, then the state of the latest refresh. That state is
 * never stored. The refresh document keeps the clock stamp it began at, and each read works out
 * waiting, running or done from the clock and the bridge. Starting a refresh reads the answer
 * first, so an active run is kept instead of replaced.
 */
#include "sale_books/tally_books.h"

#include "access/accounts.h"
#include "catalogue/catalogue_store.h"
#include "sharing/whatsapp_deliveries.h"
#include "storage/documents.h"
#include "storage/store.h"
#include "tally/tally_world.h"

namespace {

// Every refresh is written under this one kind and id, so a new run takes the place of the last
// one.
constexpr auto kRefreshKind = "sale_book_tally";
constexpr auto kRefreshId = "refresh";

Json simulatedBooks()
{
    return Json::array({Json{{"name", "Sales"}, {"classes", Json::array({"GST Sale", "Interstate Sale"})}},
                        Json{{"name", "Sales - Counter"}, {"classes", Json::array()}},
                        Json{{"name", "Sales - Ring Road"}, {"classes", Json::array({"Local Sale"})}}});
}

// The bridge is tested before the steps, so a run reads as waiting whenever the bridge is offline,
// however many steps have passed. Online, 0 steps gives running and 1 gives done.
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

// The books, godowns and ledgers of the workspace's simulated Tally company, when it has exactly
// one: its sales voucher types are the sale books.
void readFromTallyWorld(SqliteDb& db, const std::string& workspaceId, Json& answer)
{
    const auto companies = tallyCompanies(db, workspaceId);
    // With no company, or several to choose from, the built-in lists stand.
    if (companies.size() != 1) return;
    const auto& company = companies.front();
    Json books = Json::array();
    // Comparing as Json means a class of another type is merely unequal and its entry is skipped.
    for (const auto& type : company.value("voucherTypes", Json::array()))
        if (type.is_object() && type.value("class", Json()) == "Sales" && type.value("name", Json()).is_string())
            books.push_back(Json{{"name", type["name"]}, {"classes", type.value("classes", Json::array())}});
    // Keeps the string entries; a missing or non-array list comes out empty.
    const auto texts = [](const Json& list) {
        Json out = Json::array();
        if (list.is_array())
            for (const auto& entry : list)
                if (entry.is_string()) out.push_back(entry);
        return out;
    };
    // Each list is replaced on its own: a company with godowns but no ledgers shows its godowns
    // beside the built-in ledgers.
    if (!books.empty()) answer["saleBooks"] = books;
    if (const auto godowns = texts(company.value("godowns", Json())); !godowns.empty()) answer["godowns"] = godowns;
    if (const auto ledgers = texts(company.value("salesLedgers", Json())); !ledgers.empty()) answer["salesLedgers"] = ledgers;
}

// Waiting counts as active, so while the bridge is offline an existing run blocks a new one.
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
    readFromTallyWorld(db, workspaceId, answer);
    // The key is absent until a refresh has been started, which is why the start below tests for
    // it.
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
