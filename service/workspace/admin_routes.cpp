/*
 * Serves the two administrative reads of a workspace, its activity and its full export. Each
 * handler checks the caller's rights before touching the store, gathers its answer inside one
 * store call and sends it after that call returns. The workspace comes from the signed-in user,
 * never from the request, so a caller cannot name another one.
 */
#include "access/rights.h"
#include "access/user_record.h"
#include "http/router.h"
#include "http/routes.h"
#include "http/service_context.h"
#include "storage/audit.h"
#include "storage/documents.h"
#include "storage/store.h"
#include "workspace/snapshot.h"

namespace {

constexpr int kAuditLimit = 200;

Json bodies(SqliteDb& db, std::string_view workspaceId, const char* kind)
{
    // Starts as an array so that a kind with no documents exports as [] and not null.
    Json out = Json::array();
    for (const auto& document : listDocuments(db, workspaceId, kind)) out.push_back(document.body);
    return out;
}

void getAudit(Call& call, ServiceContext& context)
{
    const auto& user = call.signedIn();
    // Owners pass without holding the right; anyone else needs workspace.audit.
    if (!isOwner(user) && !holds(user, "workspace.audit"))
        throw HttpError(403, "Only the workspace owner reads the workspace activity.");
    const auto entries = context.store.read([&](SqliteDb& db) { return auditEntries(db, user.workspaceId, kAuditLimit); });
    sendJson(call.response, entries);
}

// Everything a business would want to keep, and no secret: passwords,
// sessions and photo bytes stay behind.
void getExport(Call& call, ServiceContext& context)
{
    requireOwner(call, "Only the workspace owner can export the workspace.");
    const auto& user = call.signedIn();
    const auto answer = context.store.with([&](SqliteDb& db) {
        const auto workspace = workspaceOf(db, user);
        Json team = Json::array();
        // Fields are picked by name, so one added to the user record stays out of the export until
        // it is listed here.
        for (const auto& member : listUsers(db, user.workspaceId))
            team.push_back(Json{{"id", member.id}, {"name", member.name}, {"email", member.email},
                                {"username", member.username}, {"role", member.role}, {"active", member.active}});
        Json exported{{"format", "nabru-workspace-export"},
                      {"version", 1},
                      {"workspace_id", workspace.id},
                      {"workspace", workspace.name},
                      {"exportedAt", nowStamp()},
                      {"exportedBy", user.name},
                      {"revision", workspaceRevision(db, workspace.id)},
                      {"customers", bodies(db, user.workspaceId, "customer")},
                      {"catalogue", bodies(db, user.workspaceId, "article")},
                      {"orderForms", bodies(db, user.workspaceId, "order")},
                      {"quotations", bodies(db, user.workspaceId, "quote")},
                      {"conversations", conversationRecords(db, user.workspaceId, {}, SIZE_MAX)},
                      {"team", std::move(team)}};
        // Recorded once the export is built, so a failure while gathering leaves no entry. This
        // write is why the handler uses with() where getAudit uses read().
        recordAudit(db, user.workspaceId, &user, "workspace.exported");
        return exported;
    });
    sendJson(call.response, answer);
}

} // namespace

// The handlers hold the context by reference, so it must outlive the router.
void addAdminRoutes(Router& router, ServiceContext& context)
{
    router.add("GET", "/audit", [&context](Call& call) { getAudit(call, context); });
    router.add("GET", "/export", [&context](Call& call) { getExport(call, context); });
}
