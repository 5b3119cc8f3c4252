#pragma once

#include "access/accounts.h"
#include "common/json.h"

// The signed-in user as /me and the snapshot's `user` carry it.
[[nodiscard]] Json userRecord(const UserRow& user, const WorkspaceRow& workspace);
// The user's workspace; 401 when it has gone (the session no longer means anything).
[[nodiscard]] WorkspaceRow workspaceOf(SqliteDb& db, const UserRow& user);
