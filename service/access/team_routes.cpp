#include "access/password_hash.h"
#include "access/rights.h"
#include "access/secure_random.h"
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
constexpr std::size_t kMaxName = 120;

Json memberRecord(const UserRow& user)
{
    return Json{{"id", user.id},         {"name", user.name},     {"email", user.email},
                {"username", user.username}, {"role", user.role}, {"active", user.active},
                {"permissions", user.grants}};
}

std::string textField(const Json& body, const char* key)
{
    const auto it = body.find(key);
    if (it == body.end() || it->is_null()) return {};
    if (!it->is_string()) throw HttpError(400, std::string("The teammate's ") + key + " must be text.");
    return it->get<std::string>();
}

struct NewMember
{
    std::string name, email, username, password;
};

std::string controlRefusal(const char* what)
{
    return std::string("Type the ") + what + " again: control characters (such as NUL) cannot be stored.";
}

NewMember readNewMember(const Json& body)
{
    const auto name = visibleText(textField(body, "name"));
    if (!name) throw HttpError(400, controlRefusal("teammate's name"));
    NewMember member{*name, trimmed(textField(body, "email")), trimmed(textField(body, "username")),
                     textField(body, "password")};
    if (member.name.empty() || characters(member.name) > kMaxName) throw HttpError(400, "Enter the teammate's name.");
    if (!isEmailAddress(member.email)) throw HttpError(400, "Enter a valid email address for the teammate.");
    if (!member.username.empty() && !isUsername(member.username))
        throw HttpError(400, "Use 3–32 letters, numbers, dots, underscores or hyphens.");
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
        if (findUserByLoginIn(db, owner.workspaceId, member.email))
            throw HttpError(409, "Someone already signs in with this email address.");
        if (!member.username.empty() && findUserByLoginIn(db, owner.workspaceId, member.username))
            throw HttpError(409, "This username is already taken.");
        UserRow user{"user-" + secureRandomHex(8), owner.workspaceId, member.name, member.email, member.username,
                     "staff", stored, Json::object(), false};
        SqliteTransaction transaction(db);
        insertUser(db, user);
        moveRevision(db, owner.workspaceId);
        recordAudit(db, owner.workspaceId, &owner, "team.member_created", member.name);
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
