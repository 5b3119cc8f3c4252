#pragma once

#include "common/json.h"
#include "storage/sqlite_db.h"

#include <string>

class DeliveryClock;

// The Tally company the stand-in simulates for sale books: its sales voucher types with their
// classes, godowns and sales ledgers. A refresh reads them "again": it runs for one step of the
// service clock and ends, and waits while the bridge to Tally is offline.

// The Tally books answer of the workspace.
[[nodiscard]] Json tallyBooks(SqliteDb& db, const std::string& workspaceId, const DeliveryClock& clock);
// Starts a refresh (one at a time: pressed while one runs, it keeps that one); answers the books.
[[nodiscard]] Json startTallyBooksRefresh(SqliteDb& db, const std::string& workspaceId, const DeliveryClock& clock,
                                          const std::string& by);
