#pragma once

#include "accounts.h"
#include "json.h"

// The workspace snapshot of GET /bootstrap for `user`, holding only what the
// user's rights let them see (the client prunes the same way on an access check).
[[nodiscard]] Json workspaceSnapshot(SqliteDb& db, const UserRow& user, const std::string& today);

// Latest logged first; only one customer's when `customerId` is given.
[[nodiscard]] Json conversationRecords(SqliteDb& db, std::string_view workspaceId, std::string_view customerId,
                                       std::size_t limit);
