#pragma once

#include "access/accounts.h"
#include "common/json.h"
#include "storage/sqlite_db.h"
#include "tally/tally_sync_bridge.h"

#include <optional>
#include <string>
#include <string_view>

class DeliveryClock;
class Store;

// Sync runs of one Tally company, moved by the service clock: a run goes through its stages a step
// at a time while the bridge is ready and waits while it is not. Nothing is written as it moves;
// what the clock moved is read off it and stored once, when a stage or the status changes (the
// push of the staged write-backs, the completion, a scheduled start).

// The company's sync permissions.
struct SyncPermission
{
    bool enabled = false;     // scheduled sync
    bool fast = false;        // fast live sync
    bool syncParties = false; // parties during delta runs
};
[[nodiscard]] SyncPermission syncPermission(SqliteDb& db, std::string_view workspaceId, std::string_view guid);
[[nodiscard]] Json permissionJson(const SyncPermission& permission);

struct SyncStart
{
    std::string requestId, mode; // mode: "both", "stock" or "photos"
    bool full = false;
    bool pushOutbound = true;
    bool syncVouchers = true;
};

// What the routes read of a company's runs: the latest run (active or finished) and the last completed one.
struct SyncRuns
{
    Json run;           // null when the company has none
    Json lastCompleted; // null when none completed
    [[nodiscard]] bool active() const;
};

// Reads the company's runs as the clock has moved them, storing first what it moved.
[[nodiscard]] SyncRuns syncRuns(Store& store, const DeliveryClock& clock, std::string_view workspaceId,
                                const SyncCompany& company);

// Inside a write. Starts a run (a scheduled run under way gives way to it); 409 while another runs.
[[nodiscard]] Json startSyncRun(SqliteDb& db, const DeliveryClock& clock, const UserRow& user, const SyncCompany& company,
                                const SyncStart& start);
// "pause", "resume" or "cancel" the active run; 409 without one.
[[nodiscard]] Json controlSyncRun(SqliteDb& db, const DeliveryClock& clock, const UserRow& user,
                                  const SyncCompany& company, std::string_view action);
// Stores the permission; the clock of scheduled runs starts again from now.
void storeSyncPermission(SqliteDb& db, const DeliveryClock& clock, std::string_view workspaceId,
                         const SyncCompany& company, const SyncPermission& permission);

// Steps between two scheduled runs, and with fast live sync.
constexpr std::int64_t kScheduledEverySteps = 150;
constexpr std::int64_t kFastEverySteps = 5;

// The demo's receipt: a delta run of the default company that finished on the morning of `today`,
// with a warning for each item Tally sent back (`warnings`, texts).
void seedLastSyncRun(SqliteDb& db, std::string_view workspaceId, const std::string& today, const Json& warnings);
