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

} // namespace

void addCatalogueRoutes(Router& router, ServiceContext& context)
{
    router.add("GET", "/catalogue/items",
               catalogueRoute([&context](Call& call) { answerBrowse(context, call, queryValues(call.request)); }));
    router.add("POST", "/catalogue/browse",
               catalogueRoute([&context](Call& call) { answerBrowse(context, call, queryValues(call.bodyObject())); }));
    router.add("GET", "/catalogue/preferences", catalogueRoute([&context](Call& call) { getCataloguePreferences(call, context); }));
    router.add("PUT", "/catalogue/preferences", catalogueRoute([&context](Call& call) { putCataloguePreferences(call, context); }));

    addCatalogueVocabularyRoutes(router, context);
    addBarcodeRoutes(router, context);
    addPhotoRoutes(router, context);
    addCatalogueWriteRoutes(router, context);
}
