#include "catalogue/catalogue_routes.h"

#include "catalogue/catalogue_article_fields.h"
#include "catalogue/catalogue_query.h"
#include "catalogue/catalogue_store.h"
#include "catalogue/catalogue_write_routes.h"
#include "http/router.h"
#include "http/routes.h"
#include "http/service_context.h"
#include "storage/store.h"

namespace {

constexpr auto kViewKey = "catalogueView";

// Browsing answers the same whether asked by GET parameters or a POST body
// (the client switches to POST once the selection makes the query too long).
void answerBrowse(ServiceContext& context, Call& call, const QueryValues& values)
{
    const auto rights = catalogueRights(call.signedIn());
    const auto query = parseCatalogueQuery(values, rights);
    const auto& user = call.signedIn();
    // Read from memory on the shared, read-only lists: a write under way holds up no page.
    const auto records = context.store.records().state(user.workspaceId, {kArticleKind, kAudienceKind});
    const auto audiences = audienceLabels(*(*records)[kAudienceKind]);
    sendJson(call.response, runCatalogueQuery(user.workspaceId, (*records)[kArticleKind], query, rights, audiences));
}

std::string writeKind(const Json& tallyWrite)
{
    return storedText(tallyWrite, "kind", "edit");
}

// The queued Tally write-backs of the articles, as the sync bar lists them.
Json pendingSummary(const Collection& articles, const CatalogueRights& rights)
{
    Json staged = Json::array(), attention = Json::array();
    const auto visibleFields = [&](Json fields) {
        if (!fields.is_object()) return Json::object();
        if (!rights.rates) eraseRates(fields);
        return fields;
    };
    for (const auto& document : articles) {
        const auto& article = document->body;
        if (!isArticleRecord(article)) continue;
        const auto found = article.find("tallyWrite");
        if (found == article.end() || !found->is_object()) continue;
        const auto write = prunedTallyWrite(*found, rights);
        const auto* it = &write;
        const auto status = storedText(*it, "status");
        Json entry{{"kind", writeKind(*it)},
                   {"name", storedText(article, "name")},
                   {"productId", storedText(article, "id")}};
        if (status == "staged") {
            if (entry["kind"] == "quantity" && rights.stock) entry["adjustment"] = it->value("adjustment", Json::object());
            else if (entry["kind"] != "quantity") {
                entry["fields"] = visibleFields(it->value("fields", Json::object()));
                entry["before"] = visibleFields(it->value("before", Json::object()));
            }
            entry["message"] = storedText(*it, "message");
            staged.push_back(std::move(entry));
        } else if (status == "failed") {
            entry["message"] = storedText(*it, "message");
            entry["canRetry"] = true;
            attention.push_back(std::move(entry));
        }
    }
    // The stand-in has no bridge program: nothing is paired, so no run can start.
    return Json{{"bridgePaired", false},
                {"bridgeReady", false},
                {"bridgeRecentlySeen", false},
                {"bridgeVersion", ""},
                {"deltaSupported", false},
                {"defaultCompanyName", ""},
                {"defaultCompanyGuid", ""},
                {"totalStaged", staged.size()},
                {"attentionCount", attention.size()},
                {"autoSync", Json{{"enabled", false}, {"fast", false}, {"syncParties", false}}},
                {"photosEnabled", false},
                {"activeRun", nullptr},
                {"lastCompletedRun", nullptr},
                {"lastSyncedAt", 0},
                {"stagedItems", std::move(staged)},
                {"attentionItems", std::move(attention)}};
}

void getCataloguePreferences(Call& call, ServiceContext& context)
{
    const auto stored = context.store.read([&](SqliteDb& db) { return preference(db, call.signedIn().id, kViewKey); });
    const auto view = stored && stored->is_object() ? stored->value("view", std::string("grid")) : "grid";
    sendJson(call.response, Json{{"view", view == "list" ? "list" : "grid"}});
}

// A per-user setting: stored without moving the workspace revision.
void putCataloguePreferences(Call& call, ServiceContext& context)
{
    const auto body = call.bodyObject();
    const auto view = body.value("view", Json());
    if (view != "grid" && view != "list") throw HttpError(400, "The catalogue view is \"grid\" or \"list\".");
    const Json stored{{"view", view}};
    context.store.with([&](SqliteDb& db) { setPreference(db, call.signedIn().id, kViewKey, stored); });
    sendJson(call.response, stored);
}

void getCatalogueSyncPendingSummary(Call& call, ServiceContext& context)
{
    const auto rights = catalogueRights(call.signedIn());
    const auto articles = workspaceArticles(context.store, call.signedIn().workspaceId);
    sendJson(call.response, pendingSummary(*articles, rights));
}

} // namespace

void addCatalogueRoutes(Router& router, ServiceContext& context)
{
    router.add("GET", "/catalogue/items",
               catalogueRoute([&context](Call& call) { answerBrowse(context, call, queryValues(call.request)); }));
    router.add("POST", "/catalogue/browse",
               catalogueRoute([&context](Call& call) { answerBrowse(context, call, queryValues(call.bodyObject())); }));
    router.add("GET", "/catalogue/preferences", catalogueRoute([&context](Call& call) { getCataloguePreferences(call, context); }));
    router.add("PUT", "/catalogue/preferences", catalogueRoute([&context](Call& call) { putCataloguePreferences(call, context); }));
    router.add("GET", "/catalogue/sync/pending-summary", catalogueRoute([&context](Call& call) { getCatalogueSyncPendingSummary(call, context); }));

    addCatalogueVocabularyRoutes(router, context);
    addBarcodeRoutes(router, context);
    addPhotoRoutes(router, context);
    addCatalogueWriteRoutes(router, context);
}
