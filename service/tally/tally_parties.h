#pragma once

#include <cstddef>
#include <cstdint>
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
