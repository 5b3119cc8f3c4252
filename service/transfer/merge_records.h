#pragma once

#include "common/json.h"
#include "storage/sqlite_db.h"
#include "transfer/merge_rules.h"
#include "transfer/transfer_records.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What the merge reads and keeps beside the transfer records: single records by key, inventory
// pages, and the baselines of this computer's side.

// Everything travels in a merge.
inline constexpr TransferSelection kMergeSelection{true, true};

// The record at `key`, as the transfer reads it; none when the workspace has no such record.
[[nodiscard]] std::optional<TransferRecord> findRecord(SqliteDb& db, std::string_view workspaceId, const RecordKey& key);

// The revision as the read in hand sees it (the memory may be ahead of a read connection).
[[nodiscard]] std::string revisionRead(SqliteDb& db, std::string_view workspaceId);

// {kind, id, hash, stamp, fields}; a photo's fields without its bytes, which it is compared
// without.
[[nodiscard]] Json inventoryEntry(const TransferRecord& record);
// A photo's fields as baselines and reviews hold them: without the bytes.
[[nodiscard]] Json comparedFields(const std::string& kind, const Json& fields);

// Which records to leave out of an inventory page.
struct InventoryFilter
{
    // Records whose baseline for this online business shows both sides agreeing, while the
    // record is unchanged since.
    std::optional<std::string> settledFor;
    // Records not written since this revision (a text the service gave), where the service
    // followed its writes since then.
    std::optional<std::string> changedSince;
    // Records that a merge apply of this sign-in (a digest of its session) wrote as the local
    // side sent them, while they are still stored as written: this computer holds them already.
    std::optional<std::string> settledIn;
};

// One page of the workspace's records after `after`: {revision, total, entries, scanned, done, after}.
// What the filter leaves out is scanned (and counted) but not listed.
[[nodiscard]] Json inventoryPage(SqliteDb& db, std::string_view workspaceId, const std::optional<RecordKey>& after,
                                 const InventoryFilter& filter = {});

// Follows every write of a record by the workspace's revision at the time (with `follow`; the
// table alone otherwise), from this start on.
void prepareRecordChanges(SqliteDb& db, bool follow);
// Counts the record as written at the current revision, as a write would.
void markChanged(SqliteDb& db, std::string_view workspaceId, const RecordKey& key);
// The record as stored now is what the local side of the sign-in `session` (a digest of it) sent:
// that sign-in's download leaves it out while it stays so.
void markSettled(SqliteDb& db, std::string_view workspaceId, const RecordKey& key, std::string_view session);

// The workspace's fingerprint over everything that travels (as workspaceFingerprint gives it),
// each record's hash taken from its baseline while the stored record is the one it was taken from.
[[nodiscard]] std::string mergeFingerprint(SqliteDb& db, std::string_view workspaceId);

// The full rows at `keys`, in the order asked; keys without a record are left out.
[[nodiscard]] std::vector<TransferRecord> recordsAt(SqliteDb& db, std::string_view workspaceId,
                                                    const std::vector<RecordKey>& keys);

// The baseline of one record for the online business `target`; none before its first sync there.
[[nodiscard]] std::optional<MergeBaseline> baselineOf(SqliteDb& db, std::string_view workspaceId,
                                                      std::string_view target, const RecordKey& key);
struct BaselineEntry
{
    RecordKey key;
    std::string stamp;
    std::string hash;
    Json local;
    Json online;
};
// Kept without moving the workspace's revision: they are the sync's bookkeeping, not records.
void storeBaseline(SqliteDb& db, std::string_view workspaceId, std::string_view target, const BaselineEntry& entry);
// The baseline of a record just stored, as both sides hold it, whose hash was checked against its
// fields: a document's `storedText` is the body text it was stored as; a photo's is not read.
void storeStoredBaseline(SqliteDb& db, std::string_view workspaceId, std::string_view target,
                         const TransferRecord& record, std::string_view storedText);
// After a verified copy both sides hold this workspace's records as they are: each becomes its
// own baseline for `target`, so the first sync asks only about fields changed on both sides since.
// Answers the fingerprint of the records it took (as mergeFingerprint gives it), read in the same
// pass: the caller keeps the baselines only when that is the copy's.
[[nodiscard]] std::string storeCopyBaselines(SqliteDb& db, std::string_view workspaceId, std::string_view target);
// After a reviewed copy, whose verified records the online service names by their hashes: each
// record here whose hash is the copy's becomes its own baseline for `target`, as after a link
// (records a sync already kept a baseline of are left as they are). Answers how many it kept.
std::size_t storeCopiedBaselines(SqliteDb& db, std::string_view workspaceId, std::string_view target,
                                 const std::vector<std::pair<RecordKey, std::string>>& copied);
// One page of the hashes the online commit kept for the copy from `source`, in (kind, id) order:
// {entries (kind, id, hash), done, after}.
[[nodiscard]] Json copyHashesPage(SqliteDb& db, std::string_view workspaceId, std::string_view source,
                                  const std::optional<RecordKey>& after);
