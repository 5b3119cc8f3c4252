#pragma once

#include "common/json.h"
#include "http/http_call.h"
#include "storage/sqlite_db.h"
#include "transfer/transfer_records.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct ServiceContext;

// What the transfer keeps beside the records, in tables of its own: on this computer the upload in
// hand and the link to the online business; online the upload begun and not committed (its rows
// staged apart from the live records) and the copy last verified.

// Made at start when missing.
void prepareTransferTables(SqliteDb& db);

// Which service answers a route of the transfer and merge families.
enum class TransferRole { local, shared };
// 404 naming the service that answers the route, when this one is the other.
void requireRole(const ServiceContext& context, TransferRole role);
// 403 unless the signed-in user owns the workspace.
void requireTransferOwner(const Call& call);

// A request id or a fingerprint as the transfer reads it; 400 otherwise.
[[nodiscard]] std::string transferRequestIdOf(const Json& body);
[[nodiscard]] std::string transferFingerprintOf(const Json& body);

// One JSON record per workspace and name; none when never kept.
[[nodiscard]] std::optional<Json> transferState(SqliteDb& db, std::string_view workspaceId, std::string_view name);
void keepTransferState(SqliteDb& db, std::string_view workspaceId, std::string_view name, const Json& body);
void dropTransferState(SqliteDb& db, std::string_view workspaceId, std::string_view name);

// This computer's record of the upload in hand (its request id and fingerprint).
inline constexpr auto kUploadName = "upload";
// The online side's record of the copy it took in: {sourceWorkspaceId, fingerprint, requestId, …}.
inline constexpr auto kCompletedCopyName = "completed_copy";
// Whether this computer's workspace has gone online: a copy of it begun, or a link to an online business.
[[nodiscard]] bool wentOnline(SqliteDb& db, std::string_view workspaceId);

// The local workspace's link to an online business.
struct TransferLink
{
    std::string workspaceId;
    std::string fingerprint;    // the local content when linked, or when last brought in step
    std::string onlineRevision; // the online revision last taken in; empty when none
    bool automatic = false;
};
[[nodiscard]] std::optional<TransferLink> readLink(SqliteDb& db, std::string_view workspaceId);
void writeLink(SqliteDb& db, std::string_view workspaceId, const TransferLink& link);

// The online side's upload under way.
struct ActiveUpload
{
    std::string requestId;
    std::string fingerprint;
    std::string sourceWorkspaceId;
    TransferSelection selection;
    std::int64_t total = 0;
    Json counts = Json::object();
    std::int64_t received = 0;
    std::int64_t bytes = 0;
    std::optional<RecordKey> after; // the last staged record
};
[[nodiscard]] std::optional<ActiveUpload> activeUpload(SqliteDb& db, std::string_view workspaceId);
void keepActiveUpload(SqliteDb& db, std::string_view workspaceId, const ActiveUpload& upload);
// Drops the upload and every row staged under it.
void dropActiveUpload(SqliteDb& db, std::string_view workspaceId);

// Staged rows of the upload from `position` on, at most `limit`, in the order received.
struct StagedRecord
{
    std::int64_t position = 0;
    TransferRecord record;
};
void stageRecords(SqliteDb& db, std::string_view workspaceId, std::string_view requestId, std::int64_t position,
                  const std::vector<TransferRecord>& records);
[[nodiscard]] std::vector<StagedRecord> stagedRecords(SqliteDb& db, std::string_view workspaceId,
                                                      std::string_view requestId, std::int64_t position,
                                                      std::size_t limit);
