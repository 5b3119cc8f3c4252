#include "http/router.h"
#include "http/routes.h"
#include "http/service_context.h"
#include "storage/store.h"
#include "tally/tally_rights.h"
#include "tally/tally_world.h"

namespace {

void getBridge(Call& call, ServiceContext& context)
{
    requireTallyView(call);
    const auto& workspace = call.signedIn().workspaceId;
    sendJson(call.response, context.store.read([&](SqliteDb& db) { return tallyBridgeStatus(db, workspace); }));
}

} // namespace

void addTallyBridgeRoutes(Router& router, ServiceContext& context)
{
    router.add("GET", "/integrations/tally/bridge", [&context](Call& call) { getBridge(call, context); });
}
