#pragma once

#include "common/json.h"
#include "storage/sqlite_db.h"
#include "tally/tally_world.h"

#include <cstdint>
#include <string>

class DeliveryClock;
class Router;
class Store;
struct ServiceContext;

// Pairing a bridge by its connection code, for the simulated bridge of the tests and the bridge
// program alike: one reader of the code, one pairing. A bridge program then stays in contact by
// its heartbeats (POST /tally/bridge/heartbeat, its credential as a bearer token) and says when it
// stops (POST /tally/bridge/offline).

inline constexpr auto kBridgeCodeNotValid = "This connection code is not valid. Create a new code in Nabru.";
inline constexpr auto kBridgeCodeExpired = "This connection code has expired. Create a new code in Nabru.";
// A program's heartbeat comes every few seconds; none for this many steps (10 s) and it is offline.
inline constexpr std::int64_t kBridgeContactSteps = 5;
inline constexpr int kBridgeHeartbeatSeconds = 3;

// The code as a bridge reads it: "NABRU1." and base64url of {backendUrl, workspace, secret, …};
// anything else is refused (403) as not valid.
[[nodiscard]] Json tallyConnectionCodeContent(const std::string& code);

// Inside a write: pairs `bridge` of `workspaceId` with the code's `content`, once and within its
// time (410 when expired, 403 when it is not this workspace's waiting code). The simulated
// company is there from then on and the bridge is ready at once.
void pairTallyBridge(SqliteDb& db, const std::string& workspaceId, const Json& content, const DeliveryClock& clock,
                     const std::string& today, TallyBridge& bridge);

// A bridge program whose heartbeats stopped is marked offline, its jobs' ready time stopping.
void settleTallyBridgeContact(Store& store, const std::string& workspaceId, const DeliveryClock& clock);

// The routes the bridge program speaks to, open to callers without a session.
void addTallyBridgeProgramRoutes(Router& router, ServiceContext& context);
