/*
 * Lets the workspace owner read and save a teammate's access, reset their password and edit their
 * identity. Each handler first requires an owner, then resolves the teammate through `teammateOf`
 * inside the store call that uses it. Each write pairs the change with ending the teammate's
 * sessions and an audit entry in one transaction. Access saves also carry the revision they were
 * read at, so a stale one is refused.
 */
#include "access/password_hash.h"
#include "access/permissions.h"
#include "access/rights.h"
#include "access/staff_access.h"
#include "access/team_identity.h"
#include "http/router.h"
#include "http/routes.h"
#include "http/service_context.h"
#include "storage/audit.h"
#include "storage/store.h"

namespace {

constexpr auto kOwnerOnly = "Only the workspace owner manages staff access.";
constexpr auto kStale = "This teammate's access changed since you opened it. Reload the latest access and make your "
                        "changes again.";

// The teammate a route names: one of the caller's workspace who is not an owner (the caller
// included). Every change of the owner's own account has its own routes.
UserRow teammateOf(SqliteDb& db, const Call& call)
{
    const auto& owner = call.signedIn();
    auto member = findUser(db, call.params.at(0));
    // An account in another workspace gets the same 404 as an unknown id, so the answer does not
    // reveal that it exists.
    if (!member || member->workspaceId != owner.workspaceId) throw HttpError(404, "This teammate is not in your workspace.");
    // Tested before the role, since the caller is an owner too and would otherwise get the message
    // meant for another owner.
    if (member->id == owner.id)
        throw HttpError(403, "Your own account is not managed here: change your sign-in under Account settings.");
    if (member->role == "owner") throw HttpError(403, "The workspace owner's access cannot be changed.");
    return *member;
}

// Letter for letter the same grants, whatever order each was stored in.
bool sameGrants(const Json& a, const Json& b)
{
    // Two values that are both not objects count as equal, but null and {} do not, so a save of {}
    // over null grants is treated as a change.
    if (!a.is_object() || !b.is_object()) return a.is_object() == b.is_object();
    // With equal sizes, finding each entry of `a` in `b` is enough. Without this test {x: true}
    // would match {x: true, y: false}.
    if (a.size() != b.size()) return false;
    for (const auto& item : a.items()) {
        const auto it = b.find(item.key());
        if (it == b.end() || *it != item.value()) return false;
    }
    return true;
}

void getAccess(Call& call, ServiceContext& context)
{
    requireOwner(call, kOwnerOnly);
    const auto record = context.store.read([&](SqliteDb& db) { return staffAccessRecord(db, teammateOf(db, call)); });
    sendJson(call.response, record);
}

// A save body once checked; `revision` is the access revision the sender last read, not the new
// one.
struct AccessSave
{
    bool active = true;
    Json grants;
    std::int64_t revision = 0;
};

AccessSave readAccessSave(const Json& body)
{
    AccessSave save;
    const auto active = body.find("active");
    if (active == body.end() || !active->is_boolean())
        throw HttpError(400, "Say whether the teammate's account is active (true or false).");
    save.active = active->get<bool>();
    const auto permissions = body.find("permissions");
    if (permissions == body.end()) throw HttpError(400, "Send the teammate's permissions.");
    // The reading drops entries that repeat what a key would follow anyway, so it is this reduced
    // form that is compared with the stored grants and saved.
    auto reading = explicitGrants(*permissions);
    if (!reading.refusal.empty()) throw HttpError(400, reading.refusal);
    save.grants = std::move(reading.grants);
    const auto revision = body.find("revision");
    // Without the revision it was read at, a save could undo a change it never saw.
    if (revision == body.end() || !revision->is_number_integer()) throw HttpError(409, kStale);
    save.revision = revision->get<std::int64_t>();
    return save;
}

void putAccess(Call& call, ServiceContext& context)
{
    requireOwner(call, kOwnerOnly);
    const auto save = readAccessSave(call.bodyObject());
    const auto& owner = call.signedIn();
    const auto record = context.store.with([&](SqliteDb& db) {
        auto member = teammateOf(db, call);
        // If two dialogs open at revision 4, the first save moves it to 5 and the second, still
        // sending 4, gets a 409 instead of overwriting. The comparison and the write stay in one
        // store call.
        if (accessRevision(db, member) != save.revision) throw HttpError(409, kStale);
        // Taken before `member.active` is overwritten below. Only a switch from active to inactive
        // is audited as a suspension; switching back on is logged as an access update.
        const bool suspended = member.active && !save.active;
        // A save that changes nothing returns the present record: no new revision, no audit entry
        // and no sessions ended.
        if (member.active == save.active && sameGrants(member.grants, save.grants))
            return staffAccessRecord(db, member);
        SqliteTransaction transaction(db);
        // The row in memory is updated first because the account write, the history entry and the
        // returned record are all built from it.
        member.active = save.active;
        member.grants = save.grants;
        setUserAccess(db, member.id, member.active, member.grants);
        recordAccessChange(db, member, nowStamp());
        // The new rights hold from the teammate's next sign-in on.
        endSessions(db, member.id);
        moveRevision(db, owner.workspaceId);
        recordAudit(db, owner.workspaceId, &owner, suspended ? "team.member_suspended" : "team.access_updated",
                    member.name);
        transaction.commit();
        // Built after the change is recorded, so the reply carries the new revision, which the
        // owner's next save must send.
        return staffAccessRecord(db, member);
    });
    sendJson(call.response, record);
}

void resetPassword(Call& call, ServiceContext& context)
{
    requireOwner(call, kOwnerOnly);
    // A password that breaks the rules is refused before any lookup or hashing.
    const auto password = checkedNewPassword(call.bodyObject(), "password");
    const auto& owner = call.signedIn();
    // Known before the slow hash, and checked again in the write.
    (void)context.store.read([&](SqliteDb& db) { return teammateOf(db, call); });
    const auto stored = hashPassword(password);
    context.store.with([&](SqliteDb& db) {
        // Looked up afresh, since the account may have changed or gone while the hash was being
        // made.
        const auto member = teammateOf(db, call);
        SqliteTransaction transaction(db);
        setUserPassword(db, member.id, stored);
        endSessions(db, member.id);
        recordAudit(db, owner.workspaceId, &owner, "team.password_reset", member.name);
        transaction.commit();
    });
    sendJson(call.response, Json{{"ok", true}});
}

void putProfile(Call& call, ServiceContext& context)
{
    requireOwner(call, kOwnerOnly);
    // Name and email must be sent on each save, even when only the username is to change.
    const auto identity = readMemberIdentity(call.bodyObject());
    const auto& owner = call.signedIn();
    context.store.with([&](SqliteDb& db) {
        const auto member = teammateOf(db, call);
        // A save without a username keeps the one the teammate has.
        const auto& username = identity.username.empty() ? member.username : identity.username;
        // Passing the teammate's own id lets them keep an email or username they already have.
        requireFreeIdentity(db, owner.workspaceId, identity.email, username, member.id);
        SqliteTransaction transaction(db);
        setUserIdentity(db, member.id, identity.name, identity.email, username);
        endSessions(db, member.id);
        moveRevision(db, owner.workspaceId);
        // Audited under the new name; `member` still holds the old one.
        recordAudit(db, owner.workspaceId, &owner, "team.profile_updated", identity.name);
        transaction.commit();
    });
    sendJson(call.response, Json{{"ok", true}});
}

} // namespace

// `teammateOf` reads the first path parameter, so `:id` must stay first in these paths.
void addStaffAccessRoutes(Router& router, ServiceContext& context)
{
    router.add("GET", "/team/:id/access", [&context](Call& call) { getAccess(call, context); });
    router.add("PUT", "/team/:id/access", [&context](Call& call) { putAccess(call, context); });
    router.add("POST", "/team/:id/password", [&context](Call& call) { resetPassword(call, context); });
    router.add("PUT", "/team/:id/profile", [&context](Call& call) { putProfile(call, context); });
}
