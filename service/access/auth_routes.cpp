#include "access/password_check.h"
#include "access/password_hash.h"
#include "access/secure_random.h"
#include "access/sign_in_throttle.h"
#include "access/user_record.h"
#include "common/field_rules.h"
#include "common/field_text.h"
#include "common/text_util.h"
#include "demo/seed.h"
#include "http/router.h"
#include "http/routes.h"
#include "http/service_context.h"
#include "storage/audit.h"
#include "storage/store.h"
#include "transfer/transfer_state.h"

#include <algorithm>
#include <atomic>
#include <memory>

namespace {

constexpr auto kWrongCredentials = "Email, username or password is incorrect.";
constexpr auto kUnclaimed = "This shared workspace has not been claimed yet. Enter the claim code printed when "
                            "the service started.";
constexpr auto kNamedOwnerOnly = "This shared workspace is kept for the owner named when its service started. "
                                 "Sign in with that email address.";
constexpr auto kSuspended = "This staff account is suspended. Ask your workspace owner.";
constexpr auto kMissingCredentials = "Enter your email or username and password.";
constexpr std::size_t kTokenBytes = 32;
constexpr std::size_t kMaxIdentity = 254;
// Demo sessions are short-lived and few: a flood of demo sign-ins replaces
// the oldest ones instead of growing the database.
constexpr std::int64_t kDemoSessionSeconds = 12LL * 3600;
constexpr int kDemoSessions = 200;
// Verified against when no account matches, so a miss costs as long as a hit.
constexpr auto kDecoyHash = "pbkdf2-sha256$100000$00000000000000000000000000000000$"
                            "0000000000000000000000000000000000000000000000000000000000000000";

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
        std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        return s;
    };
    return lower(std::move(a)) == lower(std::move(b));
}

// Opens a session for `user` and answers with its cookie. Demo sign-ins
// leave no trace in the activity log.
void openSession(ServiceContext& context, Call& call, const UserRow& user, std::string_view how)
{
    const auto token = secureRandomHex(kTokenBytes);
    auto open = [&](SqliteDb& db) {
        if (user.demoLogin) {
            insertSession(db, token, user.id, kDemoSessionSeconds, kDemoSessions);
        } else {
            insertSession(db, token, user.id);
            recordAudit(db, user.workspaceId, &user, "auth.signed_in", how);
        }
        return userRecord(user, workspaceOf(db, user));
    };
    // A demo session lost to a power cut costs a second demo sign-in: it is not worth a disk
    // flush on the way into the demo.
    const auto record = user.demoLogin ? context.store.withUnsynced(open) : context.store.with(open);
    call.response.set_header("Set-Cookie", sessionCookieHeader(token));
    sendJson(call.response, Json{{"ok", true}, {"user", record}});
}

struct Credentials
{
    std::string identity;
    std::string password;
};

[[noreturn]] void refuse(SignInThrottle& throttle, const Call& call, const Credentials& credentials)
{
    throttle.failed(credentials.identity, call.request.remote_addr);
    throw HttpError(401, kWrongCredentials);
}

Credentials readCredentials(const Json& body)
{
    Credentials credentials{trimmed(textField(body, "email", true)), textField(body, "password", true)};
    if (credentials.identity.empty() || credentials.password.empty()) throw HttpError(400, kMissingCredentials);
    // Longer than any account's; refused before any lookup or hash.
    if (credentials.identity.size() > kMaxIdentity || credentials.password.size() > kMaxPasswordBytes)
        throw HttpError(401, kWrongCredentials);
    return credentials;
}

// Checks an identity (e-mail address or user name) and password, among the
// accounts of `workspaceId`, or when empty of the workspace named `workspaceName`
// or any workspace, the own one first; the slow hash
// runs outside the store's lock.
void signInWithPassword(ServiceContext& context, SignInThrottle& throttle, Call& call, const Credentials& credentials,
                        const std::string& workspaceName, std::string_view workspaceId = {})
{
    checkThrottle(throttle, call, credentials.identity);
    const auto found = context.store.with([&](SqliteDb& db) -> std::optional<std::pair<UserRow, WorkspaceRow>> {
        auto user = workspaceId.empty() ? findUserByLogin(db, credentials.identity, workspaceName)
                                        : findUserByLoginIn(db, workspaceId, credentials.identity);
        if (!user) return std::nullopt;
        auto workspace = findWorkspace(db, user->workspaceId);
        if (!workspace) return std::nullopt;
        return std::pair{*user, *workspace};
    });
    const bool verified = verifyPassword(credentials.password, found ? found->first.password : kDecoyHash);
    if (!found || !verified) refuse(throttle, call, credentials);
    if (!workspaceName.empty() && !sameText(workspaceName, found->second.name)) refuse(throttle, call, credentials);
    throttle.succeeded(credentials.identity);
    // Told only to someone who knows the password.
    if (!found->first.active) throw HttpError(403, kSuspended);
    openSession(context, call, found->first, "password");
}

// The claim code a sign-in carries; anything but text is no code.
std::string claimCodeOf(const Json& body)
{
    const auto it = body.find("claimCode");
    return it != body.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// On a shared service anyone may come first, so only the owner named at start, or someone
// who saw the code this start printed, may claim it; a refusal counts as a wrong password.
void checkSharedClaim(ServiceContext& context, SignInThrottle& throttle, const Call& call,
                      const Credentials& credentials, const std::string& claimCode, const std::atomic<bool>& codeUsed)
{
    checkThrottle(throttle, call, credentials.identity);
    const auto& options = context.options;
    const auto key = claimCodeKey(claimCode);
    const bool allowed = options.owner.empty()
                             ? !codeUsed && !key.empty() && !options.claimCodeKey.empty()
                                   && constantTimeEqual(key, options.claimCodeKey)
                             : sameText(credentials.identity, options.owner);
    if (allowed) return;
    throttle.failed(credentials.identity, call.request.remote_addr);
    throw HttpError(403, options.owner.empty() ? kUnclaimed : kNamedOwnerOnly);
}

// The account check of the maker is out of reach here, so this service stands
// in for it: the first identity to sign in to the own workspace while it has
// no owner becomes its owner, and from then on only that password opens it.
// A shared service asks that identity for its claim (checkSharedClaim) first.
// False when the workspace has an owner already.
bool claimOwnWorkspace(ServiceContext& context, SignInThrottle& throttle, Call& call, const Credentials& credentials,
                       const std::string& claimCode, std::atomic<bool>& codeUsed)
{
    const bool owned = context.store.with([](SqliteDb& db) { return hasOwner(db, kOwnWorkspaceId); });
    if (owned) return false;
    if (context.options.shared) checkSharedClaim(context, throttle, call, credentials, claimCode, codeUsed);
    const auto& identity = credentials.identity;
    if (!isEmailAddress(identity))
        throw HttpError(400, "Enter your email address: the first sign-in makes you the owner of this workspace.");
    switch (passwordVerdict(credentials.password)) {
    case PasswordVerdict::ok: break;
    case PasswordVerdict::tooShort: throw HttpError(400, "Choose a password of at least 8 characters.");
    case PasswordVerdict::onlyBlanks:
        throw HttpError(400, "Choose a password of at least 8 characters besides blanks at either end.");
    case PasswordVerdict::tooLong: throw HttpError(400, "Choose a shorter password.");
    case PasswordVerdict::controlCharacter: throw HttpError(400, "Leave control characters out of the password.");
    }
    const auto stored = hashPassword(credentials.password);
    const auto owner = context.store.with([&](SqliteDb& db) -> std::optional<UserRow> {
        // Another first sign-in may have come in meanwhile.
        if (hasOwner(db, kOwnWorkspaceId)) return std::nullopt;
        if (findUserByLoginIn(db, kOwnWorkspaceId, identity))
            throw HttpError(409, "Someone already signs in with this email address.");
        const auto name = identity.substr(0, identity.find('@'));
        UserRow user{"user-" + secureRandomHex(8), kOwnWorkspaceId, name, identity, "", "owner", stored,
                     Json::object(), false};
        SqliteTransaction transaction(db);
        insertUser(db, user);
        moveRevision(db, kOwnWorkspaceId);
        recordAudit(db, kOwnWorkspaceId, &user, "workspace.owner_claimed", identity);
        transaction.commit();
        return user;
    });
    if (!owner) return false;
    // Good for one claim: whatever happens to the owner later, this start's code opens nothing more.
    codeUsed = true;
    throttle.succeeded(identity);
    openSession(context, call, *owner, "password");
    return true;
}

// On this computer the demo business its owner has taken online (a copy begun, or a link) is the
// local side of that online business. While the own workspace has no owner, that owner's account
// sign-in with that owner's password opens the demo business instead of claiming the empty own
// workspace under the same address, so a sync from here meets the records that went online; a
// wrong password is refused, not turned into a claim. False when none of this applies.
bool openDemoTakenOnline(ServiceContext& context, SignInThrottle& throttle, Call& call, const Credentials& credentials)
{
    if (context.options.shared) return false;
    const auto owner = context.store.read([&](SqliteDb& db) -> std::optional<UserRow> {
        if (hasOwner(db, kOwnWorkspaceId) || !wentOnline(db, kDemoWorkspaceId)) return std::nullopt;
        auto user = findUserByLoginIn(db, kDemoWorkspaceId, credentials.identity);
        if (!user || user->role != "owner" || user->demoLogin || user->password.empty()) return std::nullopt;
        return user;
    });
    if (!owner) return false;
    checkThrottle(throttle, call, credentials.identity);
    if (!verifyPassword(credentials.password, owner->password)) refuse(throttle, call, credentials);
    throttle.succeeded(credentials.identity);
    if (!owner->active) throw HttpError(403, kSuspended);
    openSession(context, call, *owner, "password");
    return true;
}

// What the sign-in routes share for as long as the service runs.
struct SignIns
{
    SignInThrottle throttle;
    std::atomic<bool> claimCodeUsed = false;
};

// ---- handlers ---------------------------------------------------------------------------------

void demoSignIn(Call& call, ServiceContext& context)
{
    if (!call.request.body.empty()) (void)call.bodyObject();
    if (!context.options.demoOffered()) throw HttpError(404, "The demo workspace is not available on this service.");
    ensureDemoWorkspace(context.store, context.options, context.today());
    const auto user = context.store.with([](SqliteDb& db) { return findDemoUser(db); });
    if (!user) throw HttpError(404, "The demo workspace is not available on this service.");
    openSession(context, call, *user, "demo");
}

void passwordSignIn(Call& call, ServiceContext& context, SignIns& signIns)
{
    const auto body = call.bodyObject();
    (void)textField(body, "name", false);
    const auto workspace = trimmed(textField(body, "workspace", false));
    signInWithPassword(context, signIns.throttle, call, readCredentials(body), workspace);
}

// The owner's account sign-in opens the own workspace, or the demo business its owner took online.
void ownerSignIn(Call& call, ServiceContext& context, SignIns& signIns)
{
    const auto body = call.bodyObject();
    const auto credentials = readCredentials(body);
    if (openDemoTakenOnline(context, signIns.throttle, call, credentials)) return;
    if (claimOwnWorkspace(context, signIns.throttle, call, credentials, claimCodeOf(body), signIns.claimCodeUsed)) return;
    signInWithPassword(context, signIns.throttle, call, credentials, {}, kOwnWorkspaceId);
}

void signOut(Call& call, ServiceContext& context)
{
    context.store.with([&](SqliteDb& db) {
        deleteSession(db, call.token);
        if (!call.signedIn().demoLogin) recordAudit(db, call.signedIn().workspaceId, &call.signedIn(), "auth.signed_out");
    });
    sendJson(call.response, Json{{"ok", true}});
}

void currentUser(Call& call, ServiceContext& context)
{
    const auto record =
        context.store.read([&](SqliteDb& db) { return userRecord(call.signedIn(), workspaceOf(db, call.signedIn())); });
    sendJson(call.response, record);
}

} // namespace

void addAuthRoutes(Router& router, ServiceContext& context)
{
    const auto signIns = std::make_shared<SignIns>();
    const auto open = Router::Access::open;
    router.add("POST", "/auth/demo", [&context](Call& call) { demoSignIn(call, context); }, open);
    router.add("POST", "/auth/login", [&context, signIns](Call& call) { passwordSignIn(call, context, *signIns); }, open);
    router.add("POST", "/auth/corvelo", [&context, signIns](Call& call) { ownerSignIn(call, context, *signIns); }, open);
    router.add("POST", "/logout", [&context](Call& call) { signOut(call, context); });
    router.add("GET", "/me", [&context](Call& call) { currentUser(call, context); });

    addTeamRoutes(router, context);
    addStaffAccessRoutes(router, context);
    addProfileRoutes(router, context, std::shared_ptr<SignInThrottle>(signIns, &signIns->throttle));
}
