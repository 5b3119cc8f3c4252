/*
 * Answers what a user may do from the role and grants on their row, and turns a no into a 403 for
 * handlers.
 */
#include "access/rights.h"

#include "access/permissions.h"

bool holds(const UserRow& user, std::string_view key) { return permitted(user.role, user.grants, key); }

bool isOwner(const UserRow& user) { return user.role == "owner"; }

void requireRight(const Call& call, std::string_view key, const char* message)
{
    if (!holds(call.signedIn(), key)) throw HttpError(403, message);
}

void requireOwner(const Call& call, const char* message)
{
    if (!isOwner(call.signedIn())) throw HttpError(403, message);
}
