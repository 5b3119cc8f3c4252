#pragma once

#include "common/json.h"
#include "storage/sqlite_db.h"
#include "tally/tally_world.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class DeliveryClock;
class Store;

// The jobs the workspace hands its bridge: read the companies, a catalogue batch after a master
// id, or the photos of up to three stock items. A job is a document of kind kTallyJobKind, its id
// the client's requestId. It moves on the service clock, a step at a time and only while the
// bridge is ready: queued, running, then completed with its result, read off the simulated
// company when it completes. It is cancelled when the bridge it was given to is disconnected or
// replaced, and expires when it has not completed within kTallyJobExpirySteps of being posted.
// Tally closing while a job runs completes it with the error "tally_unreachable".

inline constexpr auto kTallyJobKind = "tally_bridge_job";
inline constexpr std::int64_t kTallyJobSteps = 2;        // queued one step, running one
inline constexpr std::int64_t kTallyJobExpirySteps = 150; // five minutes
inline constexpr std::size_t kMostTallyJobs = 200;       // kept per workspace; the oldest go first
inline constexpr std::size_t kMostPhotoItems = 3;

// The job's status off the clock: "queued", "running", "completed", "cancelled" or "expired".
[[nodiscard]] std::string tallyJobStatus(const Json& job, const std::optional<TallyBridge>& bridge,
                                         const DeliveryClock& clock);
// What GET on the job answers: {id, operation, request, status, createdAt, result once completed}.
// The rows a catalogue or photo job read stay with the job; only their counts are answered.
[[nodiscard]] Json tallyJobAnswer(const Json& job, const std::string& status);

// A new job for `request` (checked by the caller) given to the bridge as it stands.
[[nodiscard]] Json newTallyJob(const std::string& id, const Json& request, const TallyBridge& bridge,
                               const DeliveryClock& clock, const std::string& by);
// Inside a write: keeps the job, dropping the workspace's oldest jobs beyond kMostTallyJobs.
void putTallyJob(SqliteDb& db, const std::string& workspaceId, const Json& job);

// The job as it stands now, its result read and kept the first time it is found completed, and
// its final status kept once it has one. None when the workspace holds no such job.
[[nodiscard]] std::optional<Json> settledTallyJob(Store& store, const std::string& workspaceId, const std::string& id,
                                                  const DeliveryClock& clock);

// Inside a write that changes the bridge from `before` to `after`: the jobs' ready time stops or
// starts, a job past its time is marked expired, and a running job whose Tally closed completes
// with the error.
void noteTallyBridgeChange(SqliteDb& db, const std::string& workspaceId, const TallyBridge& before,
                           const TallyBridge& after, const DeliveryClock& clock);

// What the bridge finds behind the attachment paths of the company's items `guids`, in that
// order: {guid, name, status ("ready" with the indexes of the readable `files`, or why not)}.
[[nodiscard]] Json tallyPhotoEntries(SqliteDb& db, const std::string& workspaceId, const std::string& companyGuid,
                                     const std::vector<std::string>& guids, bool photosEnabled);

// The failure a completed job's result names, empty when it holds none.
[[nodiscard]] std::string tallyJobError(const Json& job);
