#pragma once

#include "access/accounts.h"
#include "http/service_context.h"
#include "storage/sqlite_db.h"

#include <optional>
#include <string>
#include <string_view>

// What the merge needs of the service's role, its owner and the local link to an online business.

enum class TransferRole { local, shared };
// 404 on the role that does not answer the request.
void requireTransferRole(const ServiceContext& context, TransferRole role);
// 403 for anyone but the workspace's owner.
void requireTransferOwner(const UserRow& user);

// The online business this local workspace is linked to; none before its first link.
[[nodiscard]] std::optional<std::string> linkedBusiness(SqliteDb& db, std::string_view workspaceId);
// After a sync that ended with both sides agreeing: the link names `target`, the local content
// as `fingerprint` and the online revision reached.
void linkSynced(SqliteDb& db, std::string_view workspaceId, std::string_view target, std::string_view fingerprint,
                std::string_view onlineRevision);
// The revision a direction of the sync reached, kept per online business and direction.
void recordMergeFinish(SqliteDb& db, std::string_view workspaceId, std::string_view target, std::string_view direction,
                       std::string_view revision);
