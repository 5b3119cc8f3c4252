#pragma once

#include "access/accounts.h"
#include "common/json.h"

#include <string>
#include <string_view>

// How a teammate signs in and is named, as the owner adds or edits them: the same rules and the
// same refusals for both.
struct MemberIdentity
{
    std::string name, email, username; // username empty: none sent
};

// The text at `key`, empty when missing or null; 400 when it is something else.
[[nodiscard]] std::string memberText(const Json& body, const char* key);
// "Type the … again: control characters (such as NUL) cannot be stored."
[[nodiscard]] std::string controlRefusal(const char* what);
// `name`, `email` and, when sent, `username`, each checked (400 with its rule).
[[nodiscard]] MemberIdentity readMemberIdentity(const Json& body);
// 409 when another account of the workspace than `self` signs in with the address or the name.
void requireFreeIdentity(SqliteDb& db, std::string_view workspaceId, std::string_view email,
                         std::string_view username, std::string_view self = {});
// A new password at `key` under the rule of every new password (8–200 characters as typed, no
// control characters): 400 with "Use 8–200 characters." otherwise.
[[nodiscard]] std::string checkedNewPassword(const Json& body, const char* key);
