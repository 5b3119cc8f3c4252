#pragma once

#include "storage/sqlite_db.h"

#include <optional>
#include <string>
#include <string_view>

// What the merge keeps of the local link to an online business and of the revisions it reached.

// The online business this local workspace is linked to; none before its first link.
[[nodiscard]] std::optional<std::string> linkedBusiness(SqliteDb& db, std::string_view workspaceId);
// After a sync that ended with both sides agreeing: the link names `target`, the local content
// as `fingerprint` and the online revision reached, so an unchanged pair sends nothing next time.
void linkSynced(SqliteDb& db, std::string_view workspaceId, std::string_view target, std::string_view fingerprint,
                std::string_view onlineRevision);
// The revision a direction of the sync ("upload", "download") reached for `target`.
void recordMergeFinish(SqliteDb& db, std::string_view workspaceId, std::string_view target, std::string_view direction,
                       std::string_view revision);
