/*
 * Answers the health, bootstrap, access and workspace version requests, and registers the
 * preference, admin and employee activity routes along with them. Health alone is registered here
 * as open and reads no signed-in user; the other handlers here start from call.signedIn().
 */
#include "access/accounts.h"
#include "access/permissions.h"
#include "http/router.h"
#include "http/routes.h"
#include "http/service_context.h"
#include "storage/store.h"
#include "workspace/snapshot.h"

#include <atomic>

namespace {

constexpr auto kProduct = "Nabru Radod ER";

void getHealth(Call& call, ServiceContext& context)
{
    Json answer{{"product", kProduct}, {"storage", context.options.shared ? "shared" : "local"}};
    // Until someone claims the own workspace, the sign-in screen says the first sign-in makes its owner.
    // Once claimed it stays claimed, so health stops asking the store.
    static std::atomic<bool> owned{false};
    // The flag is shared by all requests. Two early ones may both ask the store, and a late false
    // written over a true only costs another read.
    if (!owned) owned = context.store.read([](SqliteDb& db) { return hasOwner(db, kOwnWorkspaceId); });
    answer["hasOwner"] = owned.load();
    if (context.options.shared) answer["publicBaseUrl"] = context.publicBaseUrl();
    else answer["localDevice"] = context.localDevice;
    sendJson(call.response, answer);
}

void getBootstrap(Call& call, ServiceContext& context)
{
    const auto mode = call.query("mode");
    // The mode is checked but changes nothing: "entry", "workspace" and none get the same
    // snapshot.
    if (!mode.empty() && mode != "entry" && mode != "workspace")
        throw HttpError(400, "Unknown bootstrap mode.");
    // Sent compressed as kept: the library would otherwise compress the whole answer again.
    auto answer = workspaceSnapshot(context.store, call.signedIn(), context.today(), takesGzip(call));
    // The answer's own flag decides, not the request's header, since it tells what the body holds.
    // The body is moved out on both paths, so it must not be read afterwards.
    if (answer.gzipped) return sendPackedJson(call, std::move(answer.body));
    call.response.status = 200;
    call.response.set_content(std::move(answer.body), "application/json");
}

void getAccess(Call& call)
{
    sendJson(call.response, accessRecord(call.signedIn().role, call.signedIn().grants));
}

void getWorkspaceVersion(Call& call, ServiceContext& context)
{
    const auto revision = context.store.records().revision(call.signedIn().workspaceId);
    sendJson(call.response, Json{{"revision", revision}});
}

} // namespace

void addWorkspaceRoutes(Router& router, ServiceContext& context)
{
    // The handlers hold context by reference, so it must outlive the router.
    router.add("GET", "/health", [&context](Call& call) { getHealth(call, context); }, Router::Access::open);
    router.add("GET", "/bootstrap", [&context](Call& call) { getBootstrap(call, context); });
    router.add("GET", "/access", [](Call& call) { getAccess(call); });
    router.add("GET", "/workspace-version", [&context](Call& call) { getWorkspaceVersion(call, context); });

    addPreferenceRoutes(router, context);
    addAdminRoutes(router, context);
    addEmployeeActivityRoutes(router, context);
}
