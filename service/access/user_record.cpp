/*
 * Turns a user row and its workspace row into the JSON a client receives for the signed-in user;
 * workspaceOf looks up the row that userRecord needs, or ends the request with 401.
 */
#include "access/user_record.h"

#include "http/http_call.h"

Json userRecord(const UserRow& user, const WorkspaceRow& workspace)
{
    return Json{{"id", user.id},
                {"name", user.name},
                {"role", user.role},
                {"workspace", workspace.name},
                {"workspace_id", workspace.id},
                {"demo", workspace.demo},
                {"email", user.email},
                {"username", user.username}};
}

WorkspaceRow workspaceOf(SqliteDb& db, const UserRow& user)
{
    auto workspace = findWorkspace(db, user.workspaceId);
    if (!workspace) throw HttpError(401, "Sign in to continue.");
    return *workspace;
}
