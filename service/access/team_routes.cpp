/*
 * Serves the team list and the adding of a member, both for the workspace owner. A POST passes
 * through three stages: the body is read and checked, the password is hashed, and then one store
 * call checks that the identity is free and writes the account. Both routes answer with the same
 * record shape, which carries no password or hash.
 */
#include "access/password_hash.h"
#include "access/rights.h"
#include "access/secure_random.h"
#include "access/team_identity.h"
#include "common/field_rules.h"
#include "common/field_text.h"
#include "common/text_util.h"
#include "http/router.h"
#include "http/routes.h"
#include "http/service_context.h"
#include "storage/audit.h"
#include "storage/store.h"

namespace {

constexpr auto kOwnerOnly = "Only the workspace owner manages the team.";

Json memberRecord(const UserRow& user)
{
    return Json{{"id", user.id},         {"name", user.name},     {"email", user.email},
                {"username", user.username}, {"role", user.role}, {"active", user.active},
                {"permissions", user.grants}};
}

struct NewMember
{
    // The identity is read before the password, so a body with both wrong is refused for its
    // identity first.
    MemberIdentity identity;
    std::string password;
};

NewMember readNewMember(const Json& body)
{
    NewMember member{readMemberIdentity(body), memberText(body, "password")};
    // Each verdict but ok leaves by a 400 with its own text, so a password that reaches
    // hashPassword has passed the rule.
    switch (passwordVerdict(member.password)) {
    case PasswordVerdict::ok: break;
    case PasswordVerdict::tooShort: throw HttpError(400, "Use an initial password of at least 8 characters.");
    case PasswordVerdict::onlyBlanks:
        throw HttpError(400, "Use an initial password of at least 8 characters besides blanks at either end.");
    case PasswordVerdict::tooLong: throw HttpError(400, "The initial password is too long.");
    case PasswordVerdict::controlCharacter: throw HttpError(400, controlRefusal("initial password"));
    }
    return member;
}

void getTeam(Call& call, ServiceContext& context)
{
    requireOwner(call, kOwnerOnly);
    const auto members = context.store.read([&](SqliteDb& db) {
        Json out = Json::array();
        for (const auto& user : listUsers(db, call.signedIn().workspaceId)) out.push_back(memberRecord(user));
        return out;
    });
    sendJson(call.response, members);
}

void postTeam(Call& call, ServiceContext& context)
{
    requireOwner(call, kOwnerOnly);
    const auto member = readNewMember(call.bodyObject());
    // The slow hash runs outside the store's lock.
    const auto stored = hashPassword(member.password);
    const auto& owner = call.signedIn();
    const auto added = context.store.with([&](SqliteDb& db) {
        const auto& identity = member.identity;
        // The check shares one store call with the insert, so no other holder of the store's lock
        // can take the address or username in between.
        requireFreeIdentity(db, owner.workspaceId, identity.email, identity.username);
        // The values are positional and must follow the field order of UserRow. A new member
        // starts as staff with an empty grants object.
        UserRow user{"user-" + secureRandomHex(8), owner.workspaceId, identity.name, identity.email, identity.username,
                     "staff", stored, Json::object(), false};
        // The account, the revision move and the audit entry are committed together, so the log
        // and the revision match the accounts.
        SqliteTransaction transaction(db);
        insertUser(db, user);
        moveRevision(db, owner.workspaceId);
        recordAudit(db, owner.workspaceId, &owner, "team.member_created", identity.name);
        transaction.commit();
        return user;
    });
    sendJson(call.response, memberRecord(added));
}

} // namespace

void addTeamRoutes(Router& router, ServiceContext& context)
{
    router.add("GET", "/team", [&context](Call& call) { getTeam(call, context); });
    router.add("POST", "/team", [&context](Call& call) { postTeam(call, context); });
}
