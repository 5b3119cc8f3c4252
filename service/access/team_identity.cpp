/*
 * Reads and checks the name, email, username and password given for an account, and tests that a
 * login is free within its workspace. Shape errors are 400s and taken logins 409s, thrown as
 * HttpError so that handlers need no result checks. Nothing is written here: callers check first
 * and then store.
 */
#include "access/team_identity.h"

#include "common/field_rules.h"
#include "common/field_text.h"
#include "common/text_util.h"
#include "http/http_call.h"

namespace {

constexpr std::size_t kMaxName = 120;

// An empty login is never taken, which lets a caller check only a username by passing an empty
// email. A match on `self` is the account being edited and does not count.
bool takenByAnother(SqliteDb& db, std::string_view workspaceId, std::string_view login, std::string_view self)
{
    if (login.empty()) return false;
    const auto found = findUserByLoginIn(db, workspaceId, login);
    return found && found->id != self;
}

} // namespace

// Missing and null both read as empty text, leaving it to the caller whether the field is
// required.
std::string memberText(const Json& body, const char* key)
{
    const auto it = body.find(key);
    if (it == body.end() || it->is_null()) return {};
    if (!it->is_string()) throw HttpError(400, std::string("The teammate's ") + key + " must be text.");
    return it->get<std::string>();
}

std::string controlRefusal(const char* what)
{
    return std::string("Type the ") + what + " again: control characters (such as NUL) cannot be stored.";
}

MemberIdentity readMemberIdentity(const Json& body)
{
    const auto name = visibleText(memberText(body, "name"));
    if (!name) throw HttpError(400, controlRefusal("teammate's name"));
    // Name and email must be filled in, while an empty username is let through and means none was
    // given.
    MemberIdentity identity{*name, trimmed(memberText(body, "email")), trimmed(memberText(body, "username"))};
    if (identity.name.empty() || characters(identity.name) > kMaxName) throw HttpError(400, "Enter the teammate's name.");
    if (!isEmailAddress(identity.email)) throw HttpError(400, "Enter a valid email address for the teammate.");
    if (!identity.username.empty() && !isUsername(identity.username))
        throw HttpError(400, "Use 3–32 letters, numbers, dots, underscores or hyphens.");
    return identity;
}

void requireFreeIdentity(SqliteDb& db, std::string_view workspaceId, std::string_view email,
                         std::string_view username, std::string_view self)
{
    // Email goes first, so its message is the one sent when both are taken.
    if (takenByAnother(db, workspaceId, email, self))
        throw HttpError(409, "Someone already signs in with this email address.");
    if (takenByAnother(db, workspaceId, username, self)) throw HttpError(409, "This username is already taken.");
}

std::string checkedNewPassword(const Json& body, const char* key)
{
    constexpr auto kRule = "Use 8–200 characters.";
    const auto it = body.find(key);
    // Only a value of another type, such as 12345678 without quotes, is refused here. A missing or
    // null password becomes empty text and is left to the verdict below.
    if (it != body.end() && !it->is_null() && !it->is_string()) throw HttpError(400, "Send the new password as text.");
    const auto password = it != body.end() && it->is_string() ? it->get<std::string>() : std::string();
    // The password is returned exactly as sent, with no trimming, so blanks at either end stay
    // part of it.
    switch (passwordVerdict(password)) {
    case PasswordVerdict::ok: return password;
    case PasswordVerdict::tooShort:
    case PasswordVerdict::tooLong: throw HttpError(400, kRule);
    case PasswordVerdict::onlyBlanks: throw HttpError(400, "Use 8–200 characters besides blanks at either end.");
    case PasswordVerdict::controlCharacter: throw HttpError(400, controlRefusal("password"));
    }
    // Reached only if the verdict is none of the cases above; such a password is refused, not let
    // through.
    throw HttpError(400, kRule);
}
