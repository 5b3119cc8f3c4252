#pragma once

#include "common/json.h"
#include "storage/sqlite_db.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The Tally world the stand-in simulates per workspace: the bridge program paired with it and the
// accounting companies the bridge reads. Each piece is a workspace document:
//   the bridge        kind kTallyBridgeKind, id kTallyBridgeId
//   a company         kind kTallyCompanyKind, id its GUID: name, voucher types, godowns, ledgers, groups
//   a stock item      kind kTallyStockKind, id its GUID (GUIDs are unique across companies)
//   a party (debtor)  kind kTallyPartyKind, id its GUID
// A fresh workspace has none of them: no bridge has ever paired.

inline constexpr auto kTallyBridgeKind = "tally_bridge";
inline constexpr auto kTallyBridgeId = "bridge";
inline constexpr auto kTallyCompanyKind = "tally_company";
inline constexpr auto kTallyStockKind = "tally_stock_item";
inline constexpr auto kTallyPartyKind = "tally_party";

// The bridge as the service knows it. The pairing secret itself is never kept: only its SHA-256.
struct TallyBridge
{
    bool paired = false;
    std::string label;          // what the code was made for ("Tally computer")
    std::string pairedAt;       // stamp of the pairing
    std::int64_t connection = 0; // rises with every pairing and every disconnect; a job belongs to one
    // The connection code waiting to be pasted into a bridge: its secret's hash and the service
    // clock's stamp when it was made (it lasts kPairingSteps steps). Empty when none waits.
    std::string pendingSecretHash;
    Json pendingClock;
    std::string pendingBy; // the user who made the code
    std::string pendingLabel; // the label the code was made with, the bridge's once it pairs
    // What the bridge last reported.
    bool online = false;        // in contact (its heartbeat is recent)
    std::string lastSeenAt;     // stamp of its last heartbeat
    bool tally = false;         // Tally answers the bridge
    bool photosEnabled = false; // a photo folder is chosen in the bridge
    std::string version;
    std::vector<std::string> permittedCompanies; // company GUIDs the bridge may read
    std::vector<std::string> capabilities;       // "companies", "catalogue", "photos", …
    // A bridge program paired over HTTP holds a credential (kept as its SHA-256 only) and is in
    // contact only while its heartbeats arrive: the clock's stamp of the last one.
    std::string credentialHash;
    Json contactClock;

    // Paired, in contact and Tally answering: jobs move only then.
    [[nodiscard]] bool ready() const { return paired && online && tally; }
    [[nodiscard]] bool permits(const std::string& companyGuid) const;

    [[nodiscard]] Json toJson() const;
    // Tolerant: a value of the wrong kind reads as missing.
    [[nodiscard]] static TallyBridge fromJson(const Json& stored);
};

// A connection code lasts ten minutes of the service clock (300 steps of 2 s).
inline constexpr std::int64_t kPairingSteps = 300;
// The bridge reads stock items in batches of this many.
inline constexpr std::size_t kTallyCatalogueBatch = 500;

// ---- readers (inside a write they see that write's own changes) ------------------------------

[[nodiscard]] std::optional<TallyBridge> tallyBridge(SqliteDb& db, const std::string& workspaceId);
// Every company of the workspace's Tally, in the order they were added.
[[nodiscard]] std::vector<Json> tallyCompanies(SqliteDb& db, const std::string& workspaceId);
[[nodiscard]] std::optional<Json> tallyCompany(SqliteDb& db, const std::string& workspaceId, const std::string& guid);
[[nodiscard]] std::optional<Json> tallyCompanyNamed(SqliteDb& db, const std::string& workspaceId,
                                                    const std::string& name);

struct TallyStockBatch
{
    std::vector<Json> items;                    // ascending master id
    std::optional<std::int64_t> nextAfterMasterId; // the last item's master id when more follow
};
// The company's stock items whose master id is above `afterMasterId`, at most `limit` of them.
[[nodiscard]] TallyStockBatch tallyStockItemsAfter(SqliteDb& db, const std::string& workspaceId,
                                                   const std::string& companyGuid, std::int64_t afterMasterId,
                                                   std::size_t limit = kTallyCatalogueBatch);
// The company's stock items named by GUID, in the order asked; GUIDs it does not hold are left out.
[[nodiscard]] std::vector<Json> tallyStockItems(SqliteDb& db, const std::string& workspaceId,
                                                const std::string& companyGuid, const std::vector<std::string>& guids);
[[nodiscard]] std::size_t tallyStockCount(SqliteDb& db, const std::string& workspaceId, const std::string& companyGuid);

// The groups `group` takes in: itself and every group under it, at any depth, from the company's
// `debtorGroups` ({name, parent}).
[[nodiscard]] std::vector<std::string> tallyGroupWithSubGroups(const Json& company, const std::string& group);
// The company's parties whose `group` is one of `groups` (exact names), in the order added.
[[nodiscard]] std::vector<Json> tallyPartiesInGroups(SqliteDb& db, const std::string& workspaceId,
                                                     const std::string& companyGuid,
                                                     const std::vector<std::string>& groups);

// The status answer of the workspace's bridge: {paired, recentlySeen, ready, health: {version, tally,
// companies (names of the companies it may read), photosEnabled}, label, pairedAt, lastSeenAt,
// capabilities}. A workspace that never paired answers paired false.
[[nodiscard]] Json tallyBridgeStatus(SqliteDb& db, const std::string& workspaceId);

// ---- writers (inside Store::with) ------------------------------------------------------------

void putTallyBridge(SqliteDb& db, const std::string& workspaceId, const TallyBridge& bridge);
void deleteTallyBridge(SqliteDb& db, const std::string& workspaceId);
// `company` holds `guid` and `name`.
void putTallyCompany(SqliteDb& db, const std::string& workspaceId, const Json& company);
// `item` holds `guid`, `companyGuid` and `masterId`.
void putTallyStockItem(SqliteDb& db, const std::string& workspaceId, const Json& item);
// `party` holds `guid` and `companyGuid`.
void putTallyParty(SqliteDb& db, const std::string& workspaceId, const Json& party);

// ---- the records' shapes ---------------------------------------------------------------------
// company: {guid, name, voucherTypes:[{name, class ("Sales", "Sales Order"…), classes:[…]}],
//           godowns:[…], salesLedgers:[…], stockGroups:[…], debtorGroups:[{name, parent}]}
// stock item: {guid, companyGuid, masterId, name, partNumber, category (its stock group), unit
//           ("Pcs", "Dzn", "Pack"), ratePaise (standard selling rate, may be missing), mrpPaise,
//           mrpDate, taxBps (missing when no GST is set), hsn, sizes, colors, packing (pieces per box),
//           setOf, description, closingBalance, photos:[{file, state, width, height}]}: a photo's
//           width and height (pixels, at most kMostTallyPhotoSide) may be missing; its state is "ok",
//           "missing", "outside" (beyond the bridge's photo folder) or "invalid"
// party: {guid, companyGuid, name, group, phone, gstin, address, city, state}

// A stock item's photo as the bridge would read it off the Tally computer: a real PNG of the
// file's size (96 × 128 when it records none), the same bytes for the same item and file.
inline constexpr std::int64_t kMostTallyPhotoSide = 6000;
[[nodiscard]] std::string tallyPhotoBytes(const Json& item, std::size_t photoIndex);
