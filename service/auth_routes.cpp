/*
 * Signs people in and out and tells a signed-in user who they are. The two password routes read
 * their fields with textField and hand over to signInWithPassword, which checks the credentials
 * and then calls openSession; the demo route goes straight to openSession without a password.
 * openSession stores the session first and sets its cookie after. The three sign-in routes are
 * marked open, while /logout and /me are not and work on call.signedIn().
 */
#include "audit.h"
#include "password_hash.h"
#include "router.h"
#include "routes.h"
#include "secure_random.h"
#include "service_context.h"
#include "store.h"
#include "user_record.h"
#include "text_util.h"

#include <algorithm>

namespace {

constexpr auto kWrongCredentials = "Email, username or password is incorrect.";
constexpr auto kMissingCredentials = "Enter your email or username and password.";
constexpr std::size_t kTokenBytes = 32;
// Verified against when no account matches, so a miss costs as long as a hit.
constexpr auto kDecoyHash = "pbkdf2-sha256$100000$00000000000000000000000000000000$"
                            "0000000000000000000000000000000000000000000000000000000000000000";

// A missing key and a null count alike: error 400 when required, an empty string otherwise. A
// value of another type is refused even for an optional field. An empty string passes, so
// signInWithPassword checks for empties itself.
std::string textField(const Json& body, const char* key, bool required)
{
    const auto it = body.find(key);
    if (it == body.end() || it->is_null()) {
        if (required) throw HttpError(400, kMissingCredentials);
        return {};
    }
    if (!it->is_string()) throw HttpError(400, kMissingCredentials);
    return it->get<std::string>();
}

bool sameText(std::string a, std::string b)
{
    const auto lower = [](std::string s) {
        // tolower is undefined for negative values, which a plain char can hold for bytes beyond
        // ASCII, hence the unsigned char.
        std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        return s;
    };
    return lower(std::move(a)) == lower(std::move(b));
}

// Opens a session for `user` and answers with its cookie.
void openSession(ServiceContext& context, Call& call, const UserRow& user, std::string_view how)
{
    const auto token = secureRandomHex(kTokenBytes);
    // Session, audit entry and answer are made in one store call before the cookie is set: if one
    // of them throws, no cookie goes out.
    const auto record = context.store.with([&](SqliteDb& db) {
        insertSession(db, token, user.id);
        recordAudit(db, user.workspaceId, &user, "auth.signed_in", how);
        return userRecord(user, workspaceOf(db, user));
    });
    call.response.set_header("Set-Cookie", sessionCookieHeader(token));
    sendJson(call.response, Json{{"ok", true}, {"user", record}});
}

// Checks an identity (e-mail address or user name) and password; the slow
// hash runs outside the store's lock.
void signInWithPassword(ServiceContext& context, Call& call, const std::string& identity,
                        const std::string& password, const std::string& workspaceName)
{
    if (identity.empty() || password.empty()) throw HttpError(400, kMissingCredentials);
    // Both rows are copied out so that the store is free again before the hashing. A user whose
    // workspace is not found counts as no match.
    const auto found = context.store.with([&](SqliteDb& db) -> std::optional<std::pair<UserRow, WorkspaceRow>> {
        auto user = findUserByLogin(db, identity);
        if (!user) return std::nullopt;
        auto workspace = findWorkspace(db, user->workspaceId);
        if (!workspace) return std::nullopt;
        return std::pair{*user, *workspace};
    });
    const bool verified = verifyPassword(password, found ? found->first.password : kDecoyHash);
    if (!found || !verified) throw HttpError(401, kWrongCredentials);
    // Compared only after the password and refused with the same message, so a wrong workspace
    // name cannot be told from a wrong password. An empty name skips the check.
    if (!workspaceName.empty() && !sameText(workspaceName, found->second.name)) throw HttpError(401, kWrongCredentials);
    // Told only to someone who knows the password.
    if (!found->first.active) throw HttpError(403, "This staff account is suspended. Ask your workspace owner.");
    openSession(context, call, found->first, "password");
}

} // namespace

void addAuthRoutes(Router& router, ServiceContext& context)
{
    router.add("POST", "/auth/demo", [&context](Call& call) {
        // An empty body will do; one that is sent is still read as an object, though nothing in it
        // is used.
        if (!call.request.body.empty()) (void)call.bodyObject();
        const auto user = context.store.with([](SqliteDb& db) { return findDemoUser(db); });
        if (!user) throw HttpError(404, "The demo workspace is not available on this service.");
        openSession(context, call, *user, "demo");
    }, Router::Access::open);

    router.add("POST", "/auth/login", [&context](Call& call) {
        // `name` is not used, but one that is not a string still gets a 400.
        const auto body = call.bodyObject();
        (void)textField(body, "name", false);
        // Identity and workspace are trimmed; the password is taken as typed, because spaces may
        // belong to it.
        signInWithPassword(context, call, trimmed(textField(body, "email", true)), textField(body, "password", true),
                           trimmed(textField(body, "workspace", false)));
    }, Router::Access::open);

    router.add("POST", "/auth/corvelo", [&context](Call& call) {
        const auto body = call.bodyObject();
        // The empty workspace name makes signInWithPassword skip that comparison.
        signInWithPassword(context, call, trimmed(textField(body, "email", true)), textField(body, "password", true),
                           {});
    }, Router::Access::open);

    router.add("POST", "/logout", [&context](Call& call) {
        context.store.with([&](SqliteDb& db) {
            deleteSession(db, call.token);
            recordAudit(db, call.signedIn().workspaceId, &call.signedIn(), "auth.signed_out");
        });
        sendJson(call.response, Json{{"ok", true}});
    });

    router.add("GET", "/me", [&context](Call& call) {
        const auto record = context.store.with(
            [&](SqliteDb& db) { return userRecord(call.signedIn(), workspaceOf(db, call.signedIn())); });
        sendJson(call.response, record);
    });
}
