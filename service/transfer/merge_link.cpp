#include "transfer/merge_link.h"

#include "storage/store.h"
#include "transfer/transfer_state.h"

std::optional<std::string> linkedBusiness(SqliteDb& db, std::string_view workspaceId)
{
    const auto link = readLink(db, workspaceId);
    if (!link || link->workspaceId.empty()) return std::nullopt;
    return link->workspaceId;
}

void linkSynced(SqliteDb& db, std::string_view workspaceId, std::string_view target, std::string_view fingerprint,
                std::string_view onlineRevision)
{
    auto link = readLink(db, workspaceId).value_or(TransferLink{});
    link.workspaceId = target;
    link.fingerprint = fingerprint;
    link.onlineRevision = onlineRevision;
    writeLink(db, workspaceId, link);
}

void recordMergeFinish(SqliteDb& db, std::string_view workspaceId, std::string_view target, std::string_view direction,
                       std::string_view revision)
{
    keepTransferState(db, workspaceId, "merge-finish-" + std::string(direction),
                      Json{{"target", target}, {"revision", revision}, {"at", nowStamp()}});
}
