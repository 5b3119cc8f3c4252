#pragma once

#include "access/accounts.h"
#include "storage/sqlite_db.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The Tally party import: the parties (ledgers under Sundry Debtors and its sub-groups) of a
// simulated Tally company brought into the customers, by a run that moves on the service clock
// while the bridge is ready. Its state is one workspace document: the groups read last, the run
// in progress, the last run that ended, and which customer each imported party became.
inline constexpr auto kTallyPartyImportKind = "tally_party_import";
inline constexpr auto kTallyPartyImportId = "state";

// Parties matched or added in one step of the clock; the first step of a run reads the ledgers.
inline constexpr std::size_t kTallyPartiesPerStep = 8;
// A group refresh answers after this many steps of a ready bridge.
inline constexpr std::int64_t kTallyGroupReadSteps = 1;
// The top of the debtor groups.
inline constexpr auto kSundryDebtors = "Sundry Debtors";

// Bridge versions from 0.7.6 on read parties ("0.7.10" is later than "0.7.9"); an earlier one
// does when it lists the "parties" capability.
[[nodiscard]] bool bridgeImportsParties(std::string_view version);

// What a delta sync run did with the company's parties.
struct PartySyncCounts
{
    std::int64_t imported = 0, updated = 0;
};
// Inside a write, as a sync run's party stage does it: the parties of Sundry Debtors and every
// group under it that changed since they were last read become or update customers, matched as
// `actingFor` sees the customers, and are remembered as the party import remembers them.
[[nodiscard]] PartySyncCounts syncTallyParties(SqliteDb& db, const UserRow& actingFor, const std::string& companyGuid);
