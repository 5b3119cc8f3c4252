#pragma once

#include "common/json.h"
#include "storage/sqlite_db.h"

#include <string>
#include <vector>

// The demo's recorded calls: prepared drafts waiting for approval, one saved to a customer, one
// still preparing and one that failed. Seeded once, while the workspace has none, with matched
// articles from the articles given and the saved one tied to one of the customers given.
void seedDemoCallReviews(SqliteDb& db, const std::string& workspaceId, const std::string& today,
                         const std::vector<Json>& customers, const std::vector<Json>& articles);
