/*
 * Registers the workspace routes as inline handlers. Those that need stored data fetch it inside
 * context.store.with and send the answer after that call has returned. The handlers that capture
 * context do so by reference, so it must outlive the router.
 */
#include "accounts.h"
#include "permissions.h"
#include "router.h"
#include "routes.h"
#include "service_context.h"
#include "snapshot.h"
#include "store.h"

#include <atomic>

namespace {

constexpr auto kProduct = "Nabru Radod ER";

} // namespace

void addWorkspaceRoutes(Router& router, ServiceContext& context)
{
    router.add("GET", "/health", [&context](Call& call) {
        Json answer{{"product", kProduct}, {"storage", context.options.shared ? "shared" : "local"}};
        // Until someone claims the own workspace, the sign-in screen says the first sign-in makes its owner.
        // Once claimed it stays claimed, so health stops asking the store.
        static std::atomic<bool> owned{false};
        // Being static, the flag is one for the whole process and lasts between requests. While it
        // is false each health request asks the store again, so a newly made owner shows on the
        // next one.
        if (!owned) owned = context.store.with([](SqliteDb& db) { return hasOwner(db, kOwnWorkspaceId); });
        answer["hasOwner"] = owned.load();
        if (context.options.shared) answer["publicBaseUrl"] = context.publicBaseUrl();
        else answer["localDevice"] = context.localDevice;
        sendJson(call.response, answer);
    }, Router::Access::open);

    router.add("GET", "/bootstrap", [&context](Call& call) {
        const auto mode = call.query("mode");
        // Refused before the store is used. The accepted modes, and a missing one, all lead to the
        // same snapshot.
        if (!mode.empty() && mode != "entry" && mode != "workspace")
            throw HttpError(400, "Unknown bootstrap mode.");
        const auto answer = context.store.with(
            [&](SqliteDb& db) { return workspaceSnapshot(db, call.signedIn(), context.today()); });
        sendJson(call.response, answer);
    });

    router.add("GET", "/access", [](Call& call) {
        sendJson(call.response, accessRecord(call.signedIn().role, call.signedIn().grants));
    });

    router.add("GET", "/workspace-version", [&context](Call& call) {
        const auto revision = context.store.with(
            [&](SqliteDb& db) { return workspaceRevision(db, call.signedIn().workspaceId); });
        sendJson(call.response, Json{{"revision", revision}});
    });

    // A fixed answer of three empty lists, the same for each caller, so the handler captures
    // nothing. Unlike health, it is not registered as open.
    router.add("GET", "/quarn/runtime", [](Call& call) {
        sendJson(call.response,
                 Json{{"customFields", Json::array()}, {"macros", Json::array()}, {"rowRules", Json::array()}});
    });
}
