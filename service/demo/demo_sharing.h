#pragma once

#include "common/json.h"
#include "storage/sqlite_db.h"

#include <string>
#include <vector>

// The demo's messaging side: the sender the server has set up, activated; a few catalogue
// shares sent to customers with what became of them, and the customers' replies. Seeded once,
// only while the workspace has no sender, from the customers and articles given.
void seedDemoSharing(SqliteDb& db, const std::string& workspaceId, const std::string& today,
                     const std::vector<Json>& customers, const std::vector<Json>& articles);
