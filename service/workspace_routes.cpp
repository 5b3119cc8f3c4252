#include "permissions.h"
#include "router.h"
#include "routes.h"
#include "service_context.h"
#include "store.h"
#include "user_record.h"

namespace {

constexpr auto kProduct = "Nabru Radod ER";
constexpr auto kFiltersKey = "filters";

Json emptyCustomerSummary()
{
    return Json{{"total", 0}, {"open", 0}, {"value", 0}, {"due", 0},
                {"won", 0},   {"wonvalue", 0}, {"stages", Json::object()}};
}

// The workspace snapshot; collections that later families fill start empty.
Json snapshot(ServiceContext& context, const UserRow& user)
{
    return context.store.with([&](SqliteDb& db) {
        const auto workspace = workspaceOf(db, user);
        auto filters = preference(db, user.id, kFiltersKey).value_or(Json::object());
        if (!filters.is_object()) filters = Json::object();
        return Json{{"user", userRecord(user, workspace)},
                    {"access", accessRecord(user.role, user.grants)},
                    {"revision", workspaceRevision(db, workspace.id)},
                    {"deferred", false},
                    {"today", context.today()},
                    {"savedFilters", std::move(filters)},
                    {"leads", Json::array()},
                    {"activities", Json::array()},
                    {"products", Json::array()},
                    {"quotes", Json::array()},
                    {"customerSummary", emptyCustomerSummary()},
                    {"pendingOrderApprovals", 0},
                    {"storageNotice", nullptr}};
    });
}

} // namespace

void addWorkspaceRoutes(Router& router, ServiceContext& context)
{
    router.add("GET", "/health", [&context](Call& call) {
        Json answer{{"product", kProduct}, {"storage", context.options.shared ? "shared" : "local"}};
        if (context.options.shared) answer["publicBaseUrl"] = context.publicBaseUrl();
        else answer["localDevice"] = context.localDevice;
        sendJson(call.response, answer);
    }, Router::Access::open);

    router.add("GET", "/bootstrap", [&context](Call& call) {
        const auto mode = call.query("mode");
        if (!mode.empty() && mode != "entry" && mode != "workspace")
            throw HttpError(400, "Unknown bootstrap mode.");
        sendJson(call.response, snapshot(context, call.signedIn()));
    });

    router.add("GET", "/access", [](Call& call) {
        sendJson(call.response, accessRecord(call.signedIn().role, call.signedIn().grants));
    });

    router.add("GET", "/workspace-version", [&context](Call& call) {
        const auto revision = context.store.with(
            [&](SqliteDb& db) { return workspaceRevision(db, call.signedIn().workspaceId); });
        sendJson(call.response, Json{{"revision", revision}});
    });

    router.add("GET", "/quarn/runtime", [](Call& call) {
        sendJson(call.response,
                 Json{{"customFields", Json::array()}, {"macros", Json::array()}, {"rowRules", Json::array()}});
    });
}
