/*
 * Lets signed-in users read and change their own username and change their own password. The
 * handlers take the user from the call, never from the body, so a request cannot name someone
 * else's account. Both writes run in the same order: check the fields, verify the current password
 * through the shared throttle, then write the change and its audit entry in one transaction.
 */
#include "access/password_check.h"
#include "access/password_hash.h"
#include "access/team_identity.h"
#include "common/field_text.h"
#include "common/text_util.h"
#include "http/router.h"
#include "http/routes.h"
#include "http/service_context.h"
#include "storage/audit.h"
#include "storage/store.h"

namespace {

// The owner of the shared service's own workspace signs in with the maker's online account,
// which this service stands in for: its username is changed on that account's page.
bool managed(const ServiceContext& context, const UserRow& user)
{
    // All three must hold: an owner on a service that is not shared, or of another workspace on a
    // shared one, is not managed and may change the username here.
    return context.options.shared && user.role == "owner" && user.workspaceId == kOwnWorkspaceId;
}

// A missing or null field reads as empty text and is left to the caller's own check; any other
// value that is not text is a 400, so a username of 5 gives "Send your username as text."
std::string ownText(const Json& body, const char* key, const char* what)
{
    const auto it = body.find(key);
    if (it == body.end() || it->is_null()) return {};
    if (!it->is_string()) throw HttpError(400, std::string("Send your ") + what + " as text.");
    return it->get<std::string>();
}

void getUsername(Call& call, ServiceContext& context)
{
    const auto& user = call.signedIn();
    sendJson(call.response, Json{{"username", user.username}, {"managed", managed(context, user)}});
}

void postUsername(Call& call, ServiceContext& context, SignInThrottle& throttle)
{
    const auto& user = call.signedIn();
    if (managed(context, user))
        throw HttpError(403, "Your username belongs to your Corvelo account: change it on your account page.");
    const auto body = call.bodyObject();
    // The trimmed form is what is checked, stored, audited and sent back.
    const auto username = trimmed(ownText(body, "username", "username"));
    if (!isUsername(username)) throw HttpError(400, "Use 3–32 letters, numbers, dots, underscores or hyphens.");
    verifyCurrentPassword(throttle, call, ownText(body, "password", "current password"));
    context.store.with([&](SqliteDb& db) {
        // The empty email skips the email half of the check, and the user's own id keeps their
        // present username from counting as taken. A 409 here comes before the transaction opens.
        requireFreeIdentity(db, user.workspaceId, {}, username, user.id);
        SqliteTransaction transaction(db);
        // Name and email are passed back as they were, since this call sets all three together.
        setUserIdentity(db, user.id, user.name, user.email, username);
        moveRevision(db, user.workspaceId);
        recordAudit(db, user.workspaceId, &user, "auth.username_changed", username);
        transaction.commit();
    });
    sendJson(call.response, Json{{"ok", true}, {"username", username}});
}

void postPassword(Call& call, ServiceContext& context, SignInThrottle& throttle)
{
    const auto& user = call.signedIn();
    const auto body = call.bodyObject();
    const auto scope = ownText(body, "scope", "password's scope");
    if (scope != "workspace" && scope != "account")
        throw HttpError(400, "Choose which password to change: \"workspace\" or \"account\".");
    // A managed owner may name either scope, everyone else only "workspace"; from here on both
    // take the same path.
    if (scope == "account" && !managed(context, user))
        throw HttpError(400, "This sign-in has no Corvelo account password to change here.");
    const auto password = checkedNewPassword(body, "newPassword");
    verifyCurrentPassword(throttle, call, ownText(body, "currentPassword", "current password"));
    // Hashed before the store is entered, so the slow work does not run inside `with`.
    const auto stored = hashPassword(password);
    context.store.with([&](SqliteDb& db) {
        SqliteTransaction transaction(db);
        setUserPassword(db, user.id, stored);
        // Whoever else holds a session of this sign-in signs in again; this one goes on.
        endSessions(db, user.id, call.token);
        recordAudit(db, user.workspaceId, &user, "auth.password_changed");
        transaction.commit();
    });
    sendJson(call.response, Json{{"ok", true}});
}

} // namespace

// The handlers share ownership of the throttle but hold `context` by reference, so the context
// must outlive the router.
void addProfileRoutes(Router& router, ServiceContext& context, std::shared_ptr<SignInThrottle> throttle)
{
    router.add("GET", "/profile/username", [&context](Call& call) { getUsername(call, context); });
    router.add("POST", "/profile/username",
               [&context, throttle](Call& call) { postUsername(call, context, *throttle); });
    router.add("POST", "/profile/password",
               [&context, throttle](Call& call) { postPassword(call, context, *throttle); });
}
