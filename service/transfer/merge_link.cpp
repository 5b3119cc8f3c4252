#include "transfer/merge_link.h"

#include "common/request_values.h"
#include "storage/documents.h"
#include "storage/store.h"

namespace {

constexpr auto kLinkKind = "workspace_link";
constexpr auto kLinkId = "link";
constexpr auto kFinishKind = "merge_finish";

} // namespace

void requireTransferRole(const ServiceContext& context, TransferRole role)
{
    if (role == TransferRole::shared && !context.options.shared)
        refuse("This request is answered by the online workspace, not by the one on this computer.", 404);
    if (role == TransferRole::local && context.options.shared)
        refuse("This request is answered by the workspace on this computer, not by the online one.", 404);
}

void requireTransferOwner(const UserRow& user)
{
    if (user.role != "owner") refuse("Only the workspace owner can copy or sync the workspace.", 403);
}

std::optional<std::string> linkedBusiness(SqliteDb& db, std::string_view workspaceId)
{
    const auto link = findDocument(db, workspaceId, kLinkKind, kLinkId);
    if (!link) return std::nullopt;
    const auto target = link->body.value("workspaceId", Json());
    if (!target.is_string() || target.get<std::string>().empty()) return std::nullopt;
    return target.get<std::string>();
}

void linkSynced(SqliteDb& db, std::string_view workspaceId, std::string_view target, std::string_view fingerprint,
                std::string_view onlineRevision)
{
    auto body = Json::object();
    if (const auto link = findDocument(db, workspaceId, kLinkKind, kLinkId); link && link->body.is_object())
        body = link->body;
    body["workspaceId"] = target;
    body["fingerprint"] = fingerprint;
    body["onlineRevision"] = onlineRevision;
    putDocument(db, workspaceId, kLinkKind, kLinkId, std::move(body), nowStamp());
}

void recordMergeFinish(SqliteDb& db, std::string_view workspaceId, std::string_view target, std::string_view direction,
                       std::string_view revision)
{
    const auto id = std::string(target) + ":" + std::string(direction);
    putDocument(db, workspaceId, kFinishKind, id,
                Json{{"target", target}, {"direction", direction}, {"revision", revision}, {"at", nowStamp()}},
                nowStamp());
}
