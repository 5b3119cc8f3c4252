#pragma once

#include "common/json.h"
#include "storage/sqlite_db.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What the catalogue sync reads of the simulated bridge and its Tally company: one reader, so the
// runs and the pending summary see the bridge alike.
struct SyncCompany
{
    std::string guid, name;
};
// The stock items Tally reports for the company: a run's snapshot.
[[nodiscard]] std::int64_t syncStockItems(SqliteDb& db, std::string_view workspaceId, const SyncCompany& company);

struct SyncBridge
{
    bool paired = false;
    bool ready = false;        // the bridge and Tally answer now
    bool recentlySeen = false; // the bridge reported recently, Tally or not
    bool photosEnabled = false;
    bool deltaSupported = false;
    bool fastSupported = false;
    bool partySyncSupported = false;
    std::string version;
    std::vector<SyncCompany> companies; // those the bridge may read; the first is the default

    [[nodiscard]] const SyncCompany* company(std::string_view guid) const;
    [[nodiscard]] const SyncCompany* defaultCompany() const;
};
[[nodiscard]] SyncBridge syncBridge(SqliteDb& db, std::string_view workspaceId);

// What of a company a voucher pushed to Tally must name: one of its party ledgers and one of its
// voucher types.
struct SyncLedgers
{
    std::vector<std::string> parties;      // lower case, sorted
    std::vector<std::string> voucherTypes; // lower case, sorted
    [[nodiscard]] bool partyKnown(std::string_view name) const;
    [[nodiscard]] bool voucherTypeKnown(std::string_view name) const;
    // The voucher's party `partyName`, of the directory's `customer` (null when gone), is a ledger.
    [[nodiscard]] bool knows(const Json& customer, std::string_view partyName) const;
};
[[nodiscard]] SyncLedgers syncLedgers(SqliteDb& db, std::string_view workspaceId, std::string_view companyGuid);
