#pragma once

#include "storage/sqlite_db.h"

#include <string>

// The catalogue sync of the demo: the latest dispatched order forms queued for Tally beside the
// vouchers and article changes the other seeds queue (one of them in a book Tally does not hold,
// which the next sync sends back for attention), and the receipt of the last sync run of the
// bridge's company. Adds nothing to a workspace whose orders went to Tally already.
void seedDemoTallySync(SqliteDb& db, const std::string& workspaceId, const std::string& today);
