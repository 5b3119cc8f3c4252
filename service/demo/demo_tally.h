#pragma once

#include "common/json.h"
#include "storage/sqlite_db.h"

#include <string>
#include <vector>

// The demo's Tally: a paired bridge, online with Tally open and a photo folder chosen, and one
// company of a textile wholesaler with a few hundred stock items (some without GST, a few whose
// code or name clashes so that an import has rows to review) and a few dozen debtors in Sundry
// Debtors and two groups under it. Adds nothing once the workspace has a bridge record.
void seedDemoTally(SqliteDb& db, const std::string& workspaceId, const std::string& today);

// The company the simulated Tally has open: the demo's, also what a bridge paired with any other
// workspace finds there. Adds nothing when the workspace's Tally holds a company already.
void seedSimulatedTallyCompany(SqliteDb& db, const std::string& workspaceId, const std::string& today);

inline constexpr auto kDemoTallyCompanyGuid = "4d1c9a72-5e3b-4f08-9a61-2b7e0c5d3f10-00000001";
inline constexpr auto kDemoTallyCompanyName = "Shree Ganesh Textiles 2026-27";

// `count` believable stock items of `companyGuid`, master ids from 1 up, always the same (the demo
// holds a few hundred; a benchmark asks for more). `clashingCodes`: article codes of the workspace
// catalogue that some items repeat, so an import flags them.
[[nodiscard]] std::vector<Json> demoTallyStockItems(const std::string& companyGuid, int count,
                                                    const std::vector<std::string>& clashingCodes,
                                                    const std::string& today);
