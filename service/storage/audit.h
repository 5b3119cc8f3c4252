#pragma once

#include "access/accounts.h"
#include "common/json.h"

// The workspace's activity log, as the owner reads it under Settings.
// Entries are a log, not workspace records: writing one does not move the revision.
void recordAudit(SqliteDb& db, std::string_view workspaceId, const UserRow* actor, std::string_view action,
                 std::string_view detail = {}, std::string_view at = {});
// Latest recorded first: {id, action, detail, actor, actor_id, created_at}.
[[nodiscard]] Json auditEntries(SqliteDb& db, std::string_view workspaceId, int limit);
